// calibration_options.h: --templates and --normalize, how calibrate (and evaluate, which
// calibrates for --leave-one-voice-out) builds a profile.
#pragma once

#include <CLI/CLI.hpp>

#include <string>

#include "tools/rerez/lipsync/calibration.h"

namespace rerez::tool {

struct CalibrationChoices {
  std::string templates = "8";
  std::string normalize = "speech";
  void Add(CLI::App* command);
  // UsageError for --templates that is neither a count from 1 to 256 nor "voice"
  CalibrationOptions Get() const;
};

// --normalize profile|speech
Normalization NormalizationFromName(const std::string& name);

}  // namespace rerez::tool
