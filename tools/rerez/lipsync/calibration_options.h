// calibration_options.h: --templates, how many templates calibrate (and evaluate, which calibrates
// for --leave-one-voice-out) makes per phoneme.
#pragma once

#include <CLI/CLI.hpp>

#include <string>

#include "tools/rerez/lipsync/calibration.h"

namespace rerez::tool {

struct TemplatesOption {
  std::string text = "8";
  void Add(CLI::App* command);
  // UsageError for a value that is neither a count from 1 to 256 nor "voice"
  TemplateCount Get() const;
};

}  // namespace rerez::tool
