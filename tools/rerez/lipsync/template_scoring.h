// template_scoring.h: a profile's templates as the analysis job's phoneme profiles, and the job's
// scores of the templates merged into one score per phoneme.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/rerez/lipsync/profile_file.h"

namespace rerez::tool {

// How the scores of one phoneme's templates become the phoneme's score: their sum, or the best
// of them (then the phonemes' scores are divided by their total, so they sum to 1 again).
enum class TemplateMerge { Sum, Best };
const char* TemplateMergeName(TemplateMerge merge);  // "sum", "best"
TemplateMerge TemplateMergeFromName(const std::string& name);  // "best" is Best, anything else Sum
inline constexpr TemplateMerge kDefaultMerge = TemplateMerge::Sum;

// What the host hands the job: every template as a profile of its own, and the standardisation.
struct JobScoring {
  std::vector<std::string> phonemes;     // names, in the order of the merged scores
  std::vector<float> means;              // L values
  std::vector<float> standardDeviations; // L values, above 0
  std::vector<float> templates;          // T * L values, template t at t * L
  std::vector<int32_t> templatePhoneme;  // T phoneme indices, templates of a phoneme together
  // Per phoneme, the loudest volume a frame of it may have (INFINITY, or none listed: any). The consonant
  // classes have one: m, f and s are much quieter than the vowels of the same voice, and a loud
  // frame that looks like one is a vowel far from the templates.
  std::vector<float> ceilings;
  int32_t TemplateCount() const { return static_cast<int32_t>(templatePhoneme.size()); }
};

// the profile as stored: its means, deviations and templates, no ceilings
JobScoring ProfileScoring(const Profile& profile);

// Sets the ceilings for speech of this loudness (CoefficientStatistics::Loudness, the voiced
// frames' geometric mean volume): each phoneme's loudest times it. A phoneme without a loudest,
// or no loudness yet (0), has none.
void SetLoudnessCeilings(JobScoring& scoring, const Profile& profile, double loudness);
// whether a phoneme of the profile has a loudest
bool HasLoudnessCeilings(const Profile& profile);

// The job's normalised template scores (T of them, summing to 1 or all 0) merged into one score
// per phoneme. On a frame louder than a phoneme's ceiling, that phoneme scores 0 and the others
// share out the total again. With one template per phoneme and no ceiling the
// scores are the job's, bit for bit. Returns the best phoneme: the highest score, the first on
// ties, -1 when none is above 0.
int32_t MergeTemplateScores(const JobScoring& scoring, const std::vector<float>& templateScores, TemplateMerge merge,
                            float volume, std::vector<float>& phonemeScores);

}  // namespace rerez::tool
