// calibration_options.cpp: the calibration choices on a command line.
#include "tools/rerez/lipsync/calibration_options.h"

#include "tools/rerez/common/tool_error.h"

namespace rerez::tool {

void CalibrationChoices::Add(CLI::App* command) {
  command->add_option("--templates", templates, "Templates per phoneme: k-means clusters of its frames (1 to 256), or 'voice' for one per voice")
      ->capture_default_str();
  command->add_option("--normalize", normalize,
                      "Standardise each voice by its own statistics (speech) or all by those of every frame (profile)")
      ->check(CLI::IsMember({"profile", "speech"}))
      ->capture_default_str();
}

CalibrationOptions CalibrationChoices::Get() const {
  CalibrationOptions o;
  o.normalize = NormalizationFromName(normalize);
  if (templates == "voice") {
    o.templates.perVoice = true;
    return o;
  }
  size_t used = 0;
  int count = 0;
  try {
    count = std::stoi(templates, &used);
  } catch (const std::exception&) {
    used = 0;
  }
  if (used == 0 || used != templates.size() || count < 1 || count > 256)
    throw UsageError("--templates '" + templates + "': expected a count from 1 to 256 or 'voice'");
  o.templates.clusters = count;
  return o;
}

Normalization NormalizationFromName(const std::string& name) {
  return name == "speech" ? Normalization::Speech : Normalization::Profile;
}

}  // namespace rerez::tool
