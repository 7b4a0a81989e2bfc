// command.h: one subcommand of the rerez tool, as its feature folder registers it.
#pragma once

#include <CLI/CLI.hpp>

#include <functional>

namespace rerez::tool {

// The subcommand's parser, holding its options, and what runs when it was chosen. run() returns
// the exit code; it throws UsageError for bad usage (exit 2) and any other exception for a
// failure (exit 1).
struct Command {
  CLI::App* app = nullptr;
  std::function<int()> run;
};

}  // namespace rerez::tool
