// analysis_settings.cpp: option checks and the comparison method names.
#include "tools/rerez/lipsync/analysis_settings.h"

#include <cmath>

#include "tools/rerez/common/tool_error.h"

namespace rerez::tool {

// Checks analysis settings and converts the comparison method between its number and its name.
// ValidateSettings throws a UsageError for the first value out of range and changes nothing. The
// limit on coefficients depends on the mel channels, so the channels are checked first.
// SettingsJson writes the method by name and makes no checks itself.
void ValidateSettings(const AnalysisSettings& s) {
  if (s.ringSize < 2 || s.ringSize > (1 << 22))
    throw UsageError("--ring-size " + std::to_string(s.ringSize) + ": must be from 2 to 4194304 samples");
  // The comparisons are negated so that NaN, for which both are false, is rejected too.
  if (!(s.frameRate > 0) || !(s.frameRate <= 1000))
    throw UsageError("--frame-rate: must be above 0 and at most 1000 frames per second");
  // the filter's pass band ends 500 Hz below half the target rate, so it needs more than 1000 Hz
  if (s.targetSampleRate <= 1000 || s.targetSampleRate > kMaxSampleRate)
    throw UsageError("--target-rate " + std::to_string(s.targetSampleRate) + ": must be above 1000 and at most " +
                     std::to_string(kMaxSampleRate) + " Hz");
  if (s.melChannels < 2 || s.melChannels > 1024)
    throw UsageError("--mel-channels " + std::to_string(s.melChannels) + ": must be from 2 to 1024");
  // With 26 mel channels, 1 to 25 coefficients pass; with 2 channels, just 1.
  if (s.coefficients < 1 || s.coefficients >= s.melChannels)
    throw UsageError("--coefficients " + std::to_string(s.coefficients) + ": must be from 1 to one less than --mel-channels (" +
                     std::to_string(s.melChannels) + ")");
  // A number without a name becomes "unknown", which turns into -1 on the way back. A new method
  // therefore has to be added to both functions to pass.
  if (CompareMethodFromName(CompareMethodName(s.compareMethod)) < 0)
    throw UsageError("--compare: unknown comparison method " + std::to_string(s.compareMethod));
}

const char* CompareMethodName(int32_t method) {
  switch (method) {
    case REREZ_COMPARE_L1_NORM: return "l1";
    case REREZ_COMPARE_L2_NORM: return "l2";
    case REREZ_COMPARE_COSINE_SIMILARITY: return "cosine";
    default: return "unknown";
  }
}

int32_t CompareMethodFromName(const std::string& name) {
  if (name == "l1") return REREZ_COMPARE_L1_NORM;
  if (name == "l2") return REREZ_COMPARE_L2_NORM;
  if (name == "cosine") return REREZ_COMPARE_COSINE_SIMILARITY;
  return -1;
}

nlohmann::ordered_json SettingsJson(const AnalysisSettings& s) {
  // Pairs that start with a string make a JSON object, and ordered_json keeps them in this order.
  return {{"ringSize", s.ringSize},         {"frameRate", s.frameRate},
          {"targetSampleRate", s.targetSampleRate}, {"melChannels", s.melChannels},
          {"coefficients", s.coefficients}, {"compareMethod", CompareMethodName(s.compareMethod)}};
}

}  // namespace rerez::tool
