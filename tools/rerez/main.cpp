// main.cpp: the rerez command line; each subcommand lives in the folder of its feature.
#include <CLI/CLI.hpp>

#include <exception>
#include <string>
#include <vector>

#include "host/host.h"
#include "tools/rerez/commands.h"
#include "tools/rerez/pictures/plot_parts.h"
#include "tools/rerez/common/closed_pipe.h"
#include "tools/rerez/common/data_paths.h"
#include "tools/rerez/common/interrupt_cleanup.h"
#include "tools/rerez/common/messages.h"
#include "tools/rerez/common/status_line.h"
#include "tools/rerez/common/tool_error.h"

namespace rerez::tool {
namespace {

// --dialog takes every name after it, so sound files given after it are taken for its texts
std::string DialogListHint(const CLI::App& app, const CLI::ParseError& e) {
  if (dynamic_cast<const CLI::RequiredError*>(&e) == nullptr) return "";
  for (const CLI::App* command : app.get_subcommands()) {
    const CLI::Option* dialog = command->get_option_no_throw("--dialog");
    if (dialog != nullptr && dialog->count() > 0)
      return ": --dialog took every name after it as a text; name the inputs before --dialog";
  }
  return "";
}

}  // namespace

int Main(int argc, char** argv) {
  // a reader that closes standard output early ends the command with 0 (closed_pipe.h), --help's too
  CatchClosedPipes();
  // installed, the library beside the program; in the build tree, the build's
  if (const std::string installed = InstalledLibraryPath(); !installed.empty()) host::SetDefaultLibraryPath(installed);
  CLI::App app{"rerez: lip-sync analysis and spring bones from the command line, through the rerez library"};
  app.name("rerez");
  app.require_subcommand(1);
  app.set_version_flag("--version", "rerez " REREZ_VERSION_STRING);
  app.set_help_all_flag("--help-all", "Print this help with every command's options");
  AddVerbosityOptions(app);
  const std::vector<Command> commands = {AddInfoCommand(app), AddAnalyzeCommand(app), AddCalibrateCommand(app),
                                         AddEvaluateCommand(app), AddSpringboneCommand(app), AddViewCommand(app),
                                         AddHelpCommand(app), AddCompleteCommand(app), AddLiveCommand(app)};
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForAllHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForVersion& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    PrintLine("rerez: " + std::string(e.what()) + DialogListHint(app, e) + " (see rerez --help)");
    return 2;
  }

  InstallInterruptCleanup();
  int code = 2;
  try {
    for (const Command& c : commands)
      if (c.app->parsed()) code = c.run();
    FinishStandardOutput();
  } catch (const ClosedPipe&) {
    code = 0;  // the reader had what it wanted
  } catch (const UsageError& e) {
    PrintLine("rerez: " + std::string(e.what()));
    code = 2;
  } catch (const std::exception& e) {
    PrintLine("rerez: " + std::string(e.what()));
    code = 1;
  }
  ReleaseFontCaches();
  return code;
}

}  // namespace rerez::tool

int main(int argc, char** argv) { return rerez::tool::Main(argc, argv); }
