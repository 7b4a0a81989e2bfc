// build_option.h: --build, which kernels a command calls.
#pragma once

#include <CLI/CLI.hpp>

#include <string>

#include "host/host.h"

namespace rerez::tool {

// the exported entries (the build chosen at start-up), or one build's kernels directly
struct BuildOption {
  std::string name = "dispatch";
  void Add(CLI::App* command);
  // UsageError for avx2 on a processor that does not run that build
  host::Build Get() const;
};

}  // namespace rerez::tool
