// messages.h: what the tool says on standard error besides its errors, by -q and -v.
#pragma once

#include <CLI/CLI.hpp>

#include <string>

namespace rerez::tool {

// -q/--quiet (errors only) and -v/--verbose on the tool, given before or after the command
void AddVerbosityOptions(CLI::App& app);

bool Quiet();
bool Verbose();

// one line on standard error with -v, as "rerez: line"
void Detail(const std::string& line);
// one line on standard error unless -q: something the user should know that is no error (an output
// made without its sound, a receiver that is not listening)
void Note(const std::string& line);

}  // namespace rerez::tool
