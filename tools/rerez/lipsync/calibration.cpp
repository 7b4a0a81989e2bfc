// calibration.cpp: voiced frames standardised per voice, pooled per phoneme and clustered.
#include "tools/rerez/lipsync/calibration.h"

#include <algorithm>
#include <cmath>

#include "tools/rerez/common/name_list.h"
#include "tools/rerez/common/tool_error.h"
#include "tools/rerez/lipsync/coefficient_statistics.h"
#include "tools/rerez/lipsync/lipsync_analysis.h"
#include "tools/rerez/lipsync/phoneme_classes.h"
#include "tools/rerez/lipsync/template_clustering.h"

namespace rerez::tool {
namespace {

// Builds a profile from analysed takes: it gathers each voice's coefficient statistics,
// standardises voiced frames with them, clusters each phoneme's frames and stores the cluster
// centres as templates. Takes are tied to phonemes and voices by the parallel lists phonemeOf and
// voiceOf, indexed like the takes. Where a voice has vowels, its consonant takes are kept out of
// its statistics. Calibrate rejects phonemes without voiced frames and coefficients that do not
// vary before it divides by any deviation.
void CheckVaries(const CoefficientStatistics& stats, const std::string& voice) {
  for (size_t k = 0; k < stats.coefficients(); ++k)
    if (!(stats.Variance(k) > 0))
      throw ToolError("coefficient " + std::to_string(k + 1) + " has the same value in every voiced frame" +
                      (voice.empty() ? std::string() : " of voice '" + voice + "'") + "; record more varied takes");
}

}  // namespace

// Gives one level per phoneme, at the kLoudestShare rank of its frames' relative volumes. It stays
// 0 for a phoneme that is no consonant class, and for a class without a usable frame.
std::vector<double> LoudestLevels(const std::vector<CalibrationTake>& takes, const std::vector<size_t>& phonemeOf,
                                  size_t phonemeCount, const std::vector<size_t>& voiceOf,
                                  const std::vector<CoefficientStatistics>& voiceStats) {
  // each consonant class's voiced frames, each by its volume over its voice's loudness (of its
  // vowels: a voice without any tells nothing)
  std::vector<bool> hasVowels(voiceStats.size(), false);
  for (size_t t = 0; t < takes.size(); ++t) hasVowels[voiceOf[t]] = hasVowels[voiceOf[t]] || !IsConsonantClass(takes[t].phoneme);
  std::vector<std::vector<double>> levels(phonemeCount);
  for (size_t t = 0; t < takes.size(); ++t) {
    const double loudness = voiceStats[voiceOf[t]].Loudness();
    // Written as !(loudness > 0) so that a NaN is skipped as well as zero, before the division
    // below.
    if (!IsConsonantClass(takes[t].phoneme) || !hasVowels[voiceOf[t]] || !(loudness > 0)) continue;
    for (const TimelineFrame& f : takes[t].frames)
      if (f.voiced && f.volume > 0) levels[phonemeOf[t]].push_back(f.volume / loudness);
  }
  std::vector<double> loudest(phonemeCount, 0.0);
  for (size_t i = 0; i < phonemeCount; ++i) {
    std::vector<double>& own = levels[i];
    if (own.empty()) continue;
    // The nearest rank, counted from 0: were the share 0.5, five frames would give ceil(2.5) - 1 =
    // 2, the middle one. The share must be above 0 and at most 1, or the index leaves the list.
    const size_t rank = static_cast<size_t>(std::ceil(kLoudestShare * static_cast<double>(own.size()))) - 1;
    // Puts just the value of that rank in its place, which is cheaper than a full sort; the order
    // of the others does not matter.
    std::nth_element(own.begin(), own.begin() + static_cast<std::ptrdiff_t>(rank), own.end());
    loudest[i] = own[rank];
  }
  return loudest;
}

// A voice with at least one vowel take is measured by its vowel takes alone, one with only
// consonant classes by all it has. Thus how many consonants a voice recorded does not move its
// mean when it has vowels to go by.
std::vector<CoefficientStatistics> VoiceStatistics(const std::vector<CalibrationTake>& takes, const std::vector<size_t>& voiceOf,
                                                   size_t voiceCount, size_t coefficients) {
  std::vector<bool> hasVowels(voiceCount, false);
  for (size_t t = 0; t < takes.size(); ++t) hasVowels[voiceOf[t]] = hasVowels[voiceOf[t]] || !IsConsonantClass(takes[t].phoneme);
  std::vector<CoefficientStatistics> stats(voiceCount, CoefficientStatistics(coefficients));
  for (size_t t = 0; t < takes.size(); ++t)
    if (!hasVowels[voiceOf[t]] || !IsConsonantClass(takes[t].phoneme)) stats[voiceOf[t]].AddVoiced(takes[t].frames);
  return stats;
}

Profile Calibrate(const std::vector<CalibrationTake>& takes, const AnalysisSettings& settings, const CalibrationOptions& options) {
  const size_t l = static_cast<size_t>(settings.coefficients);
  Profile p;
  p.settings = settings;
  p.normalize = options.normalize;

  std::vector<std::string> phonemes, voices;
  std::vector<size_t> phonemeOf, voiceOf;
  for (const CalibrationTake& take : takes) {
    phonemeOf.push_back(IndexOfName(phonemes, take.phoneme));
    voiceOf.push_back(IndexOfName(voices, take.voice));
  }

  // every voice's statistics, and those of all voiced frames (of the vowels, when there are any)
  const std::vector<CoefficientStatistics> voiceStats = VoiceStatistics(takes, voiceOf, voices.size(), l);
  // Assigning every take to voice 0 pools them all. The vowel rule then holds for the pool as a
  // whole: once any take is a vowel, the takes of a voice with consonants only are left out here,
  // though they count in that voice's own statistics.
  const CoefficientStatistics all = VoiceStatistics(takes, std::vector<size_t>(takes.size(), 0), 1, l)[0];
  std::vector<int64_t> phonemeFrames(phonemes.size(), 0);
  for (size_t t = 0; t < takes.size(); ++t)
    for (const TimelineFrame& f : takes[t].frames) phonemeFrames[phonemeOf[t]] += f.voiced ? 1 : 0;
  // Each phoneme needs a voiced frame to make a template from; the error lists all its takes,
  // since none of them had one.
  for (size_t i = 0; i < phonemes.size(); ++i) {
    if (phonemeFrames[i] > 0) continue;
    std::string files;
    bool loudButNotFinite = false;  // sound the job made no coefficients of
    for (size_t t = 0; t < takes.size(); ++t) {
      if (phonemeOf[t] != i) continue;
      files += (files.empty() ? "'" : ", '") + takes[t].file + "'";
      for (const TimelineFrame& f : takes[t].frames)
        loudButNotFinite = loudButNotFinite || (f.volume >= kNoiseFloor && !FiniteFrame(f));
    }
    throw ToolError("phoneme " + phonemes[i] + ": no voiced frame in " + files +
                    (loudButNotFinite ? ": the coefficients of its sound are not finite, as --ring-size " +
                                            std::to_string(settings.ringSize) + " is too short for --mel-channels " +
                                            std::to_string(settings.melChannels) +
                                            " (a channel gets no spectrum bin); give a larger ring or fewer channels"
                                      : ""));
  }

  // the space the templates are stored in, and the standardisation of each take's frames
  std::vector<double> mean(l, 0.0), deviation(l, 0.0);
  std::vector<std::vector<double>> takeMean(takes.size()), takeDeviation(takes.size());
  if (options.normalize == Normalization::Profile) {
    // Must pass before the frames are standardised, as a variance of zero would make the division
    // by the deviation meaningless.
    CheckVaries(all, "");
    for (size_t k = 0; k < l; ++k) mean[k] = all.Mean(k), deviation[k] = std::sqrt(all.Variance(k));
    for (size_t t = 0; t < takes.size(); ++t) takeMean[t] = mean, takeDeviation[t] = deviation;
  } else {
    for (size_t v = 0; v < voices.size(); ++v) {
      CheckVaries(voiceStats[v], voices[v]);
      for (size_t k = 0; k < l; ++k) {
        // Each voice weighs the same however many frames it has: means of 1 and 3 give 2. The
        // deviations are averaged as such, not as variances, so variances of 1 and 9 give (1 + 3)
        // / 2 = 2.
        mean[k] += voiceStats[v].Mean(k) / static_cast<double>(voices.size());
        deviation[k] += std::sqrt(voiceStats[v].Variance(k)) / static_cast<double>(voices.size());
      }
    }
    for (size_t t = 0; t < takes.size(); ++t)
      for (size_t k = 0; k < l; ++k) {
        // A take is standardised by its own voice, not by the averages above, which takes out the
        // differences between voices before their frames are pooled.
        takeMean[t].push_back(voiceStats[voiceOf[t]].Mean(k));
        takeDeviation[t].push_back(std::sqrt(voiceStats[voiceOf[t]].Variance(k)));
      }
  }
  for (size_t k = 0; k < l; ++k) {
    p.means.push_back(static_cast<float>(mean[k]));
    p.standardDeviations.push_back(static_cast<float>(deviation[k]));
  }
  // The unnamed voice is not listed in the profile, yet it counted as a voice in the averages
  // above.
  for (const std::string& v : voices)
    if (!v.empty()) p.voices.push_back(v);
  const std::vector<double> loudest = LoudestLevels(takes, phonemeOf, phonemes.size(), voiceOf, voiceStats);

  for (size_t i = 0; i < phonemes.size(); ++i) {
    // the phoneme's standardised frames, in groups of one voice each when templates are per voice
    std::vector<std::vector<std::vector<double>>> groups(options.templates.perVoice ? voices.size() : 1);
    for (size_t t = 0; t < takes.size(); ++t) {
      if (phonemeOf[t] != i) continue;
      for (const TimelineFrame& f : takes[t].frames) {
        if (!f.voiced) continue;
        std::vector<double> z(l);
        // The distance from the take's mean in deviations: a value of 14 with mean 10 and
        // deviation 4 becomes 1.
        for (size_t k = 0; k < l; ++k) z[k] = (f.mfcc[k] - takeMean[t][k]) / takeDeviation[t][k];
        groups[options.templates.perVoice ? voiceOf[t] : 0].push_back(std::move(z));
      }
    }
    PhonemeProfile ph{phonemes[i], {}, loudest[i]};
    // Per voice, each group gives one cluster, so a template is one voice's; a voice without
    // voiced frames of this phoneme leaves its group empty. Otherwise the single group is split
    // into the number of clusters asked for.
    for (const auto& group : groups)
      for (const Cluster& cluster : KMeans(group, options.templates.perVoice ? 1 : options.templates.clusters)) {
        PhonemeTemplate t{{}, cluster.members};
        // Takes the centre back from deviations to coefficients in the profile's common space. A
        // centre of 1 with a profile mean of 3 and deviation of 2 is stored as 5, whatever mean
        // and deviation the voice itself had.
        for (size_t k = 0; k < l; ++k) t.mfcc.push_back(static_cast<float>(mean[k] + deviation[k] * cluster.centre[k]));
        ph.templates.push_back(std::move(t));
      }
    p.phonemes.push_back(std::move(ph));
  }
  return p;
}

}  // namespace rerez::tool
