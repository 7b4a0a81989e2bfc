// complete_command.cpp: rerez __complete WORD..., the words the shell may offer after these.
//
// The bash completion (rerez.bash) asks the tool itself, so it knows every command and option the
// tool has, whoever added them. Hidden from the help.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "tools/rerez/commands.h"

namespace rerez::tool {
namespace {

void AddOptionNames(const CLI::App& command, std::vector<std::string>& words) {
  for (const CLI::Option* option : command.get_options()) {
    for (const std::string& name : option->get_lnames()) words.push_back("--" + name);
    for (const std::string& name : option->get_snames()) words.push_back("-" + name);
  }
}

// the option of command or of the tool itself named by word, if it takes a value
bool TakesAValue(const CLI::App& app, const CLI::App* command, const std::string& word) {
  if (word.size() < 2 || word[0] != '-' || word.find('=') != std::string::npos) return false;
  for (const CLI::App* scope : {command, &app}) {
    if (scope == nullptr) continue;
    for (const CLI::Option* option : scope->get_options())
      if (option->check_name(word)) return option->get_type_size_max() > 0;
  }
  return false;
}

}  // namespace

Command AddCompleteCommand(CLI::App& app) {
  CLI::App* complete = app.add_subcommand("__complete", "")->group("");
  complete->prefix_command();
  complete->fallthrough(false);
  complete->allow_extras();
  return {complete, [&app, complete] {
            // every word after __complete, as typed before the one being completed
            const std::vector<std::string> typed = complete->remaining();
            const CLI::App* command = nullptr;
            for (const std::string& word : typed)
              for (const CLI::App* c : app.get_subcommands({}))
                if (command == nullptr && c->get_name() == word && !c->get_group().empty()) command = c;
            // after an option that takes a value: nothing to offer (the shell offers file names)
            if (!typed.empty() && TakesAValue(app, command, typed.back())) return 0;
            std::vector<std::string> offered;
            if (command == nullptr) {
              for (const CLI::App* c : app.get_subcommands({}))
                if (!c->get_group().empty()) offered.push_back(c->get_name());
            } else {
              AddOptionNames(*command, offered);
            }
            AddOptionNames(app, offered);  // a command's own --help comes first, the tool's is the same
            for (size_t i = 0; i < offered.size(); ++i)
              if (std::find(offered.begin(), offered.begin() + static_cast<std::ptrdiff_t>(i), offered[i]) ==
                  offered.begin() + static_cast<std::ptrdiff_t>(i))
                std::printf("%s\n", offered[i].c_str());
            return 0;
          }};
}

}  // namespace rerez::tool
