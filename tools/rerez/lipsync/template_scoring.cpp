// template_scoring.cpp: templates laid out for the job and their scores merged per phoneme.
#include "tools/rerez/lipsync/template_scoring.h"

#include <algorithm>

namespace rerez::tool {

// Flattens a profile's phonemes, each with its templates, into the arrays the job takes, and folds
// the job's score per template back into one per phoneme. ProfileScoring builds the layout with
// infinite ceilings, SetLoudnessCeilings may then lower them, and MergeTemplateScores follows
// templatePhoneme from template to phoneme and applies them. Phonemes are matched by position, so
// a scoring has to be used with the profile it was built from.
const char* TemplateMergeName(TemplateMerge merge) { return merge == TemplateMerge::Best ? "best" : "sum"; }

TemplateMerge TemplateMergeFromName(const std::string& name) { return name == "best" ? TemplateMerge::Best : TemplateMerge::Sum; }

JobScoring ProfileScoring(const Profile& p) {
  JobScoring s;
  s.means = p.means;
  s.standardDeviations = p.standardDeviations;
  for (size_t i = 0; i < p.phonemes.size(); ++i) {
    s.phonemes.push_back(p.phonemes[i].name);
    s.ceilings.push_back(INFINITY);
    for (const PhonemeTemplate& t : p.phonemes[i].templates) {
      s.templates.insert(s.templates.end(), t.mfcc.begin(), t.mfcc.end());
      // Two phonemes with 2 and 1 templates give {0, 0, 1}.
      s.templatePhoneme.push_back(static_cast<int32_t>(i));
    }
  }
  return s;
}

void SetLoudnessCeilings(JobScoring& scoring, const Profile& profile, double loudness) {
  for (size_t i = 0; i < profile.phonemes.size(); ++i) {
    const double loudest = profile.phonemes[i].loudest;
    // A loudest of 0.5 at loudness 0.2 gives a ceiling of 0.1; no volume exceeds INFINITY.
    scoring.ceilings[i] = loudest > 0 && loudness > 0 ? static_cast<float>(loudest * loudness) : INFINITY;
  }
}

bool HasLoudnessCeilings(const Profile& profile) {
  return std::any_of(profile.phonemes.begin(), profile.phonemes.end(), [](const PhonemeProfile& p) { return p.loudest > 0; });
}

int32_t MergeTemplateScores(const JobScoring& scoring, const std::vector<float>& templateScores, TemplateMerge merge,
                            float volume, std::vector<float>& phonemeScores) {
  phonemeScores.assign(scoring.phonemes.size(), 0.0f);
  const bool onePerPhoneme = scoring.templatePhoneme.size() == scoring.phonemes.size();
  for (size_t t = 0; t < templateScores.size(); ++t) {
    float& score = phonemeScores[static_cast<size_t>(scoring.templatePhoneme[t])];
    if (merge == TemplateMerge::Sum || onePerPhoneme) score += templateScores[t];
    else score = std::max(score, templateScores[t]);
  }
  bool tooLoud = false;
  for (size_t p = 0; p < phonemeScores.size(); ++p)
    if (p < scoring.ceilings.size() && volume > scoring.ceilings[p] && phonemeScores[p] > 0) phonemeScores[p] = 0.0f, tooLoud = true;
  // the sum of normalised scores is normalised already; the best of each is not, nor what the
  // ceiling left
  if ((merge == TemplateMerge::Best && !onePerPhoneme) || tooLoud) {
    // Best scores of 0.3 and 0.4 become about 0.43 and 0.57. When the ceilings have silenced every
    // phoneme the total is 0, the scores stay 0 and the result is -1.
    float total = 0.0f;
    for (float score : phonemeScores) total += score;
    if (total > 0)
      for (float& score : phonemeScores) score /= total;
  }
  int32_t best = -1;
  float bestScore = 0.0f;
  for (size_t p = 0; p < phonemeScores.size(); ++p)
    if (phonemeScores[p] > bestScore) best = static_cast<int32_t>(p), bestScore = phonemeScores[p];
  return best;
}

}  // namespace rerez::tool
