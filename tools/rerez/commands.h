// commands.h: the tool's subcommands, each registered by the feature folder that holds it.
#pragma once

#include <CLI/CLI.hpp>

#include "tools/rerez/common/command.h"

namespace rerez::tool {

Command AddInfoCommand(CLI::App& app);        // info_command.cpp
Command AddAnalyzeCommand(CLI::App& app);     // lipsync/analyze_command.cpp
Command AddCalibrateCommand(CLI::App& app);   // lipsync/calibrate_command.cpp
Command AddEvaluateCommand(CLI::App& app);    // lipsync/evaluate_command.cpp
Command AddSpringboneCommand(CLI::App& app);  // springbone/springbone_command.cpp
Command AddViewCommand(CLI::App& app);        // pictures/view_command.cpp
Command AddHelpCommand(CLI::App& app);        // shell/help_command.cpp
Command AddCompleteCommand(CLI::App& app);    // shell/complete_command.cpp
Command AddLiveCommand(CLI::App& app);        // sound/live_command.cpp

}  // namespace rerez::tool
