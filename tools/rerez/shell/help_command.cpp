// help_command.cpp: rerez help [COMMAND], the same text as --help.
#include <cstdio>
#include <string>

#include "tools/rerez/commands.h"
#include "tools/rerez/common/tool_error.h"

namespace rerez::tool {

Command AddHelpCommand(CLI::App& app) {
  auto command = std::make_shared<std::string>();
  CLI::App* help = app.add_subcommand("help", "Print the help of rerez, or of one command");
  help->add_option("command", *command, "The command to describe");
  return {help, [&app, command] {
            if (command->empty()) {
              // app.help() would describe the chosen command, which is help itself
              std::fputs(app.get_formatter()->make_help(&app, app.get_name(), CLI::AppFormatMode::Normal).c_str(), stdout);
              return 0;
            }
            for (const CLI::App* c : app.get_subcommands({}))
              if (c->get_name() == *command && !c->get_group().empty()) {
                std::fputs(c->help(app.get_name()).c_str(), stdout);
                return 0;
              }
            throw UsageError("help: there is no command '" + *command + "' (rerez help lists them)");
          }};
}

}  // namespace rerez::tool
