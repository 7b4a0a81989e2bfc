// messages.cpp: the verbosity flags and the lines they let through.
#include "tools/rerez/common/messages.h"

#include "tools/rerez/common/status_line.h"

namespace rerez::tool {
namespace {

// set while the command line is parsed, read afterwards
bool gQuiet = false;
bool gVerbose = false;

}  // namespace

void AddVerbosityOptions(CLI::App& app) {
  CLI::Option* quiet = app.add_flag("-q,--quiet", gQuiet, "Errors only: no progress, no notes");
  app.add_flag("-v,--verbose", gVerbose, "Say which library runs and every file written")->excludes(quiet);
  // the commands hand options they do not know to the tool, so the flags work after the command too
  app.fallthrough();
}

bool Quiet() { return gQuiet; }
bool Verbose() { return gVerbose; }

void Detail(const std::string& line) {
  if (gVerbose) PrintLine("rerez: " + line);
}

void Note(const std::string& line) {
  if (!gQuiet) PrintLine(line);
}

}  // namespace rerez::tool
