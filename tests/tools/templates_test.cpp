// templates_test.cpp: several templates per phoneme, their scores merged, standardisation by the
// speech, calibration from many voices and the manifests that list them.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "host/lipsync_jobs.h"
#include "tests/ref/calibration_reference.h"
#include "tests/support/rerez_test.h"
#include "tests/tools/tool_runner.h"
#include "tools/rerez/common/tool_error.h"
#include "tools/rerez/lipsync/calibration.h"
#include "tools/rerez/lipsync/lipsync_analysis.h"
#include "tools/rerez/lipsync/manifest.h"
#include "tools/rerez/lipsync/speech_normalisation.h"
#include "tools/rerez/lipsync/template_clustering.h"
#include "tools/rerez/sound/ring_replay.h"

namespace rerez::test {
namespace {

namespace fs = std::filesystem;

// ---- merging the job's template scores ------------------------------------------------------------

struct MergeCase {
  const char* name;
  std::vector<int32_t> templatePhoneme;  // of three phonemes or fewer
  std::vector<float> templateScores;
  tool::TemplateMerge merge;
  std::vector<float> scores;
  int32_t best;
  std::vector<float> ceilings = {};  // per phoneme; none: no ceilings
  float volume = 0.0f;
};

const MergeCase kMergeCases[] = {
    // one template each: the job's scores and its best, whatever the rule
    {"OneEachKeepsTheJobsScores", {0, 1, 2}, {0.2f, 0.5f, 0.3f}, tool::TemplateMerge::Best, {0.2f, 0.5f, 0.3f}, 1},
    {"NothingAboveZeroIsNoPhoneme", {0, 1, 2}, {0, 0, 0}, tool::TemplateMerge::Sum, {0, 0, 0}, -1},
    {"TiesGoToTheFirst", {0, 1}, {0.5f, 0.5f}, tool::TemplateMerge::Sum, {0.5f, 0.5f}, 0},
    // two weaker templates of phoneme 0 outweigh one stronger of phoneme 1 by their sum...
    {"SumOfAPhonemesTemplates", {0, 0, 1}, {0.3f, 0.3f, 0.4f}, tool::TemplateMerge::Sum, {0.6f, 0.4f}, 0},
    // ...but not by their best, and the best are normalised again
    {"BestOfAPhonemesTemplates", {0, 0, 1}, {0.3f, 0.3f, 0.4f}, tool::TemplateMerge::Best, {0.3f / 0.7f, 0.4f / 0.7f}, 1},
    {"BestOfNothingStaysZero", {0, 0, 1}, {0, 0, 0}, tool::TemplateMerge::Best, {0, 0}, -1},
    // phoneme 1 is a consonant class with a ceiling of 0.2: a frame louder than that which
    // scores as it is the vowel that scores next, and the vowels share out the whole score
    {"LoudFrameIsNoConsonant", {0, 1, 2}, {0.2f, 0.7f, 0.1f}, tool::TemplateMerge::Sum, {2.0f / 3, 0, 1.0f / 3}, 0,
     {INFINITY, 0.2f, INFINITY}, 0.5f},
    {"QuietFrameMayBeOne", {0, 1, 2}, {0.2f, 0.7f, 0.1f}, tool::TemplateMerge::Sum, {0.2f, 0.7f, 0.1f}, 1,
     {INFINITY, 0.2f, INFINITY}, 0.2f},
    {"LoudFrameOfBestTemplates", {0, 1, 1, 2}, {0.2f, 0.4f, 0.3f, 0.1f}, tool::TemplateMerge::Best, {2.0f / 3, 0, 1.0f / 3}, 0,
     {INFINITY, 0.2f, INFINITY}, 0.5f},
    // a frame like nothing but the consonant is no phoneme at all
    {"LoudFrameOfTheConsonantAlone", {0, 1, 2}, {0, 1, 0}, tool::TemplateMerge::Sum, {0, 0, 0}, -1, {INFINITY, 0.2f, INFINITY},
     0.5f},
};

class TemplateMerge : public ::testing::TestWithParam<MergeCase> {};

TEST_P(TemplateMerge, OneScorePerPhoneme) {
  const MergeCase& c = GetParam();
  tool::JobScoring scoring;
  scoring.templatePhoneme = c.templatePhoneme;
  scoring.phonemes.resize(c.scores.size(), "p");
  scoring.ceilings = c.ceilings;
  std::vector<float> scores;
  EXPECT_EQ(tool::MergeTemplateScores(scoring, c.templateScores, c.merge, c.volume, scores), c.best);
  ASSERT_EQ(scores.size(), c.scores.size());
  for (size_t p = 0; p < scores.size(); ++p) EXPECT_FLOAT_EQ(scores[p], c.scores[p]) << "phoneme " << p;
}

INSTANTIATE_TEST_SUITE_P(Cases, TemplateMerge, ::testing::ValuesIn(kMergeCases), CaseName());

// ---- templates through the job ---------------------------------------------------------------------

// a chirp under a slow swell, so that every frame differs from the next
tool::MonoAudio Chirp() {
  tool::MonoAudio audio;
  audio.sampleRate = 48000;
  audio.channels = 1;
  for (int i = 0; i < 12000; ++i) {
    const double t = i / 48000.0;
    audio.samples.push_back(static_cast<float>((0.2 + 3 * t) * std::sin(2 * M_PI * (200 + 3000 * t) * t)));
  }
  return audio;
}

tool::Profile ProfileOf(const std::vector<std::vector<float>>& mfcc, const std::vector<int>& phonemeOf) {
  tool::Profile p;
  p.means.assign(12, 0.0f);
  p.standardDeviations.assign(12, 20.0f);
  for (size_t t = 0; t < mfcc.size(); ++t) {
    if (static_cast<size_t>(phonemeOf[t]) == p.phonemes.size()) p.phonemes.push_back({std::string(1, static_cast<char>('A' + phonemeOf[t])), {}});
    p.phonemes.back().templates.push_back({mfcc[t], 1});
  }
  return p;
}

class TemplatesThroughTheJob : public PerBuild {};

// Every template is a profile of the job: the timeline's scores are the job's own scores of the
// templates, summed per phoneme, and with one template per phoneme they are the job's exactly.
TEST_P(TemplatesThroughTheJob, ScoresAreTheJobsTemplateScoresPerPhoneme) {
  const tool::MonoAudio audio = Chirp();
  tool::AnalysisRequest request;
  request.build = build();
  const tool::Timeline plain = tool::AnalyseAudio(TheHost(), audio, "chirp", request);
  ASSERT_EQ(plain.frames.size(), 15u);
  // templates taken from the sound itself, so that the scores are not all 0
  const std::vector<std::vector<float>> mfcc = {plain.frames[3].mfcc, plain.frames[8].mfcc, plain.frames[13].mfcc};
  for (const std::vector<int>& phonemeOf : {std::vector<int>{0, 1, 2}, std::vector<int>{0, 0, 1}}) {
    const tool::Profile profile = ProfileOf(mfcc, phonemeOf);
    request.profile = &profile;
    const tool::Timeline t = tool::AnalyseAudio(TheHost(), audio, "chirp", request);
    ASSERT_EQ(t.phonemes.size(), profile.phonemes.size());

    host::LipSyncAnalysis direct;
    direct.sampleRate = audio.sampleRate;
    direct.compareMethod = REREZ_COMPARE_COSINE_SIMILARITY;
    direct.means = profile.means;
    direct.standardDeviations = profile.standardDeviations;
    for (const std::vector<float>& m : mfcc) direct.phonemeProfiles.insert(direct.phonemeProfiles.end(), m.begin(), m.end());
    direct.phonemeCount = 3;
    tool::RingReplay replay(audio.samples.data(), static_cast<int64_t>(audio.samples.size()), audio.sampleRate, 1024, 60);
    tool::ReplayFrame frame;
    int scored = 0;
    for (size_t f = 0; replay.Next(frame); ++f) {
      direct.ringBuffer = replay.ring();
      direct.startIndex = frame.startIndex;
      const host::LipSyncOutcome job = host::RunLipSync(TheHost(), build(), direct);
      std::vector<float> expected(profile.phonemes.size(), 0.0f);
      for (size_t k = 0; k < 3; ++k) expected[static_cast<size_t>(phonemeOf[k])] += job.scores[k];
      EXPECT_EQ(t.frames[f].scores, expected) << "frame " << f;
      if (profile.phonemes.size() == 3 && job.scores[static_cast<size_t>(job.result.bestPhonemeIndex)] > 0) {
        EXPECT_EQ(t.frames[f].phoneme, job.result.bestPhonemeIndex) << "frame " << f;
      }
      scored += t.frames[f].phoneme >= 0;
    }
    EXPECT_GE(scored, 3) << "each template finds at least its own frame";
  }
}

// With speech normalisation the first pass gathers the statistics of the sound's voiced frames:
// the same as handing them over.
TEST_P(TemplatesThroughTheJob, SpeechNormalisationStandardisesByTheSoundsOwnVoicedFrames) {
  const tool::MonoAudio audio = Chirp();
  tool::AnalysisRequest request;
  request.build = build();
  const tool::Timeline plain = tool::AnalyseAudio(TheHost(), audio, "chirp", request);
  const tool::Profile profile = ProfileOf({plain.frames[5].mfcc, plain.frames[12].mfcc}, {0, 1});
  tool::CoefficientStatistics speech(12);
  speech.AddVoiced(plain.frames);
  ASSERT_GT(speech.weight(), 3);
  request.profile = &profile;
  request.normalize = tool::Normalization::Speech;
  const tool::Timeline firstPass = tool::AnalyseAudio(TheHost(), audio, "chirp", request);
  request.speech = &speech;
  const tool::Timeline given = tool::AnalyseAudio(TheHost(), audio, "chirp", request);
  request.normalize = tool::Normalization::Profile;
  const tool::Timeline byProfile = tool::AnalyseAudio(TheHost(), audio, "chirp", request);
  bool differs = false;
  for (size_t f = 0; f < plain.frames.size(); ++f) {
    EXPECT_EQ(firstPass.frames[f].scores, given.frames[f].scores) << "frame " << f;
    EXPECT_EQ(firstPass.frames[f].mfcc, plain.frames[f].mfcc) << "frame " << f;
    differs |= firstPass.frames[f].scores != byProfile.frames[f].scores;
  }
  EXPECT_TRUE(differs) << "the speech's statistics are not the profile's";
}

REREZ_INSTANTIATE_PER_BUILD(TemplatesThroughTheJob);

// ---- statistics and speech normalisation -------------------------------------------------------------

TEST(CoefficientStatistics, WeightedMeansAndPopulationDeviations) {
  tool::CoefficientStatistics s(2);
  const std::vector<std::vector<float>> frames = {{1, 1e6f}, {3, 1e6f + 2}, {-2, 1e6f - 1}, {5, 1e6f + 4}};
  for (const auto& f : frames) s.Add(f.data());
  const std::vector<double> c1 = {1, 3, -2, 5}, c2 = {1e6, 1e6 + 2, 1e6 - 1, 1e6 + 4};
  EXPECT_DOUBLE_EQ(s.weight(), 4);
  EXPECT_NEAR(s.Mean(0), ref::Mean(c1), 1e-12);
  EXPECT_NEAR(s.Mean(1), ref::Mean(c2), 1e-6);
  EXPECT_FLOAT_EQ(s.Deviations()[0], static_cast<float>(ref::PopulationDeviation(c1)));
  EXPECT_FLOAT_EQ(s.Deviations()[1], static_cast<float>(ref::PopulationDeviation(c2)));
  // a running estimate: after fading by a half, the earlier frames weigh half as much as the next
  s.Fade(0.5);
  const float next[2] = {10, 1e6f};
  s.Add(next);
  s.Add(next);
  EXPECT_DOUBLE_EQ(s.weight(), 4);
  EXPECT_NEAR(s.Mean(0), (0.5 * (1 + 3 - 2 + 5) + 20) / 4, 1e-12);
  double squares = 0;
  for (double x : c1) squares += 0.5 * (x - s.Mean(0)) * (x - s.Mean(0));
  squares += 2 * (10 - s.Mean(0)) * (10 - s.Mean(0));
  EXPECT_NEAR(s.Variance(0), squares / 4, 1e-9);
}

// The job standardises coefficients and templates alike; moved into the speech's statistics, a
// template standardises to what it did with the profile's.
TEST(SpeechScoring, TemplatesKeepTheirStandardisedValuesAndTheProfileCountsAsASecondOfFrames) {
  tool::Profile p;
  p.means = {10, -4};
  p.standardDeviations = {2, 0.5f};
  p.phonemes = {{"A", {{{14, -3}, 1}, {{9, -4.5f}, 1}}}};
  tool::CoefficientStatistics speech(2);
  const float a[2] = {40, 0}, b[2] = {60, 6};  // mean (50, 3), deviation (10, 3)
  for (int i = 0; i < 45; ++i) speech.Add(a), speech.Add(b);
  const tool::JobScoring s = tool::SpeechScoring(p, speech);
  const double w = 90, w0 = tool::kProfilePriorFrames;
  const double mean[2] = {(w * 50 + w0 * 10) / (w + w0), (w * 3 + w0 * -4) / (w + w0)};
  const double deviation[2] = {std::sqrt((w * 100 + w0 * 4) / (w + w0)), std::sqrt((w * 9 + w0 * 0.25) / (w + w0))};
  for (size_t k = 0; k < 2; ++k) {
    EXPECT_FLOAT_EQ(s.means[k], static_cast<float>(mean[k]));
    EXPECT_FLOAT_EQ(s.standardDeviations[k], static_cast<float>(deviation[k]));
  }
  const double z[4] = {2, 2, -0.5, -1};  // the two templates standardised by the profile
  for (size_t i = 0; i < 4; ++i)
    EXPECT_NEAR((s.templates[i] - s.means[i % 2]) / s.standardDeviations[i % 2], z[i], 1e-5) << i;
  // without speech, the profile's own statistics
  const tool::JobScoring none = tool::SpeechScoring(p, tool::CoefficientStatistics(2));
  EXPECT_EQ(none.means, p.means);
  EXPECT_EQ(none.standardDeviations, p.standardDeviations);
}

// ---- calibration from many voices -----------------------------------------------------------------

tool::TimelineFrame Voiced(float c1, float c2) {
  tool::TimelineFrame f;
  f.voiced = true;
  f.mfcc = {c1, c2};
  return f;
}

// voice "low" and voice "high", whose coefficients are low's scaled and shifted per coefficient,
// as a darker microphone or a larger vocal tract shifts them
std::vector<tool::CalibrationTake> TwoVoices() {
  std::vector<tool::CalibrationTake> takes = {
      {"A", "low_a.wav", "low", {Voiced(1, 10), Voiced(3, 12), Voiced(2, 11)}},
      {"I", "low_i.wav", "low", {Voiced(-2, 4), Voiced(-4, 3)}},
  };
  for (size_t t = 0; t < 2; ++t) {
    tool::CalibrationTake high = takes[t];
    high.voice = "high";
    high.file = "high" + high.file.substr(3);
    for (tool::TimelineFrame& f : high.frames) f.mfcc = {3 * f.mfcc[0] + 7, 0.5f * f.mfcc[1] - 20};
    takes.push_back(high);
  }
  return takes;
}

TEST(Calibration, EachVoiceStandardisedByItselfGivesTheSameTemplatesWhateverItsColouring) {
  tool::AnalysisSettings s;
  s.coefficients = 2;
  const std::vector<tool::CalibrationTake> both = TwoVoices();
  const tool::Profile p = tool::Calibrate(both, s, {tool::Normalization::Speech, {1, false}});
  const tool::Profile low = tool::Calibrate({both[0], both[1]}, s, {tool::Normalization::Speech, {1, false}});
  EXPECT_EQ(p.normalize, tool::Normalization::Speech);
  EXPECT_EQ(p.voices, (std::vector<std::string>{"low", "high"}));
  // the typical voice: the mean of the voices' means and of their deviations
  const std::vector<double> lowC1 = {1, 3, 2, -2, -4}, highC1 = {10, 16, 13, 1, -5};
  EXPECT_FLOAT_EQ(p.means[0], static_cast<float>((ref::Mean(lowC1) + ref::Mean(highC1)) / 2));
  EXPECT_FLOAT_EQ(p.standardDeviations[0],
                  static_cast<float>((ref::PopulationDeviation(lowC1) + ref::PopulationDeviation(highC1)) / 2));
  for (size_t ph = 0; ph < 2; ++ph) {
    ASSERT_EQ(p.phonemes[ph].templates.size(), 1u);
    EXPECT_EQ(p.phonemes[ph].templates[0].frames, ph == 0 ? 6 : 4);
    for (size_t k = 0; k < 2; ++k) {
      const double zBoth = (p.phonemes[ph].templates[0].mfcc[k] - p.means[k]) / p.standardDeviations[k];
      const double zLow = (low.phonemes[ph].templates[0].mfcc[k] - low.means[k]) / low.standardDeviations[k];
      EXPECT_NEAR(zBoth, zLow, 1e-5) << p.phonemes[ph].name << " coefficient " << k + 1;
    }
  }
  // standardised by the statistics of all frames, the two voices pull A apart into two clusters
  const tool::Profile pooled = tool::Calibrate(both, s, {tool::Normalization::Profile, {2, false}});
  ASSERT_EQ(pooled.phonemes[0].templates.size(), 2u);
  EXPECT_EQ(pooled.phonemes[0].templates[0].frames, 3);
  EXPECT_NEAR(pooled.phonemes[0].templates[0].mfcc[0] + pooled.phonemes[0].templates[1].mfcc[0], 2 + 13, 1e-4);
}

TEST(Calibration, TheConsonantClassesStayOutOfTheStatisticsTheVoicesAreStandardisedBy) {
  tool::AnalysisSettings s;
  s.coefficients = 2;
  const std::vector<tool::CalibrationTake> vowels = TwoVoices();
  std::vector<tool::CalibrationTake> both = vowels;
  for (const char* voice : {"low", "high"})
    both.push_back({"M", std::string(voice) + "_m.wav", voice, {Voiced(-40, 90), Voiced(-44, 80)}});
  // a voice of consonants alone is standardised by them: there is nothing else
  both.push_back({"S", "whisper_s.wav", "whisper", {Voiced(5, 5), Voiced(7, 9)}});
  both.push_back({"F", "whisper_f.wav", "whisper", {Voiced(6, 1)}});
  for (const tool::Normalization normalize : {tool::Normalization::Speech, tool::Normalization::Profile}) {
    const tool::Profile p = tool::Calibrate(both, s, {normalize, {1, false}});
    const tool::Profile v = tool::Calibrate(vowels, s, {normalize, {1, false}});
    ASSERT_EQ(p.phonemes.size(), 5u);
    EXPECT_EQ(p.phonemes[2].name, "M");
    // the vowels' templates, standardised, are those made without the consonants (with Speech the
    // consonant voice moves the typical voice the profile is stored in, not the standardised values)
    for (size_t ph = 0; ph < 2; ++ph)
      for (size_t k = 0; k < 2; ++k) {
        const double z = (p.phonemes[ph].templates[0].mfcc[k] - p.means[k]) / p.standardDeviations[k];
        const double zVowels = (v.phonemes[ph].templates[0].mfcc[k] - v.means[k]) / v.standardDeviations[k];
        EXPECT_NEAR(z, zVowels, 1e-5) << p.phonemes[ph].name << " coefficient " << k + 1;
      }
    if (normalize == tool::Normalization::Profile) {
      EXPECT_EQ(p.means, v.means) << "the statistics of all voiced frames are those of the vowels";
      EXPECT_EQ(p.standardDeviations, v.standardDeviations);
    }
  }
}

TEST(Calibration, OneTemplatePerVoice) {
  tool::AnalysisSettings s;
  s.coefficients = 2;
  tool::TemplateCount perVoice;
  perVoice.perVoice = true;
  const tool::Profile p = tool::Calibrate(TwoVoices(), s, {tool::Normalization::Profile, perVoice});
  for (const tool::PhonemeProfile& ph : p.phonemes) {
    ASSERT_EQ(ph.templates.size(), 2u) << ph.name;
    EXPECT_EQ(ph.templates[0].frames, ph.templates[1].frames);
  }
  EXPECT_FLOAT_EQ(p.phonemes[0].templates[0].mfcc[0], 2.0f);   // low's A
  EXPECT_FLOAT_EQ(p.phonemes[0].templates[1].mfcc[0], 13.0f);  // high's A
}

TEST(Calibration, AVoiceWhoseCoefficientNeverVariesIsNamed) {
  tool::AnalysisSettings s;
  s.coefficients = 2;
  std::vector<tool::CalibrationTake> takes = TwoVoices();
  takes.push_back({"A", "flat.wav", "flat", {Voiced(1, 2), Voiced(1, 3)}});
  EXPECT_EQ(ErrorOf([&] { tool::Calibrate(takes, s); }),
            "coefficient 1 has the same value in every voiced frame of voice 'flat'; record more varied takes");
}

TEST(KMeans, SeparateGroupsBecomeClustersLargestFirst) {
  std::vector<std::vector<double>> points;
  for (int i = 0; i < 5; ++i) points.push_back({10.0 + 0.1 * i, 0});
  for (int i = 0; i < 9; ++i) points.push_back({0, -5.0 - 0.1 * i});
  for (int i = 0; i < 2; ++i) points.push_back({-8, 8.0 + i});
  const std::vector<tool::Cluster> clusters = tool::KMeans(points, 3);
  ASSERT_EQ(clusters.size(), 3u);
  EXPECT_EQ(clusters[0].members, 9);
  EXPECT_NEAR(clusters[0].centre[1], -5.4, 1e-12);
  EXPECT_EQ(clusters[1].members, 5);
  EXPECT_NEAR(clusters[1].centre[0], 10.2, 1e-12);
  EXPECT_EQ(clusters[2].members, 2);
  // the same points give the same clusters; fewer distinct points than asked give one each
  EXPECT_EQ(tool::KMeans(points, 3)[2].centre, clusters[2].centre);
  EXPECT_EQ(tool::KMeans({{1, 1}, {1, 1}, {2, 2}}, 8).size(), 2u);
  EXPECT_TRUE(tool::KMeans({}, 4).empty());
}

// ---- manifests ---------------------------------------------------------------------------------------

class Manifest : public ToolTest {};

TEST_F(Manifest, ColumnsInAnyOrderQuotedCellsAndPathsFromItsFolder) {
  fs::create_directory(Path("takes"));
  WriteText(Path("takes/a, loud.wav"), "");
  WriteText(Path("takes/i.wav"), "");
  WriteText(Path("takes/m.csv"), "\xEF\xBB\xBFvoice,file,phoneme\r\n\"kenji, tired\",\"a, loud.wav\",A\r\n\r\nmika,i.wav,\"I\"\r\n");
  const std::vector<tool::ManifestEntry> entries = tool::ReadManifest(Path("takes/m.csv").string());
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].file, Path("takes/a, loud.wav").string());
  EXPECT_EQ(entries[0].phoneme, "A");
  EXPECT_EQ(entries[0].voice, "kenji, tired");
  EXPECT_EQ(entries[1].line, 4);
  EXPECT_EQ(entries[1].phoneme, "I");
}

struct ManifestError {
  const char* name;
  const char* text;
  const char* message;  // after "m.csv:"; {dir} is the manifest's folder
};

const ManifestError kManifestErrors[] = {
    {"Empty", "", "1: the manifest is empty; expected the columns file,phoneme,voice"},
    {"OnlyAHeader", "file,phoneme,voice\n", "1: the manifest lists no recording"},
    {"UnknownColumn", "file,phoneme,speaker\n", "1: no column 'voice' (expected file,phoneme,voice)"},
    {"TooManyColumns", "file,phoneme,voice,take\n", "1: expected the columns file,phoneme,voice"},
    {"MissingFile", "file,phoneme,voice\na.wav,A,kenji\nb.wav,A,kenji\n", "3: '{dir}b.wav' does not exist or is not a file"},
    {"EmptyVoice", "file,phoneme,voice\na.wav,A,\n", "2: the voice is empty"},
    {"EmptyPhoneme", "file,phoneme,voice\na.wav,,kenji\n", "2: the phoneme is empty"},
    {"TooFewCells", "file,phoneme,voice\na.wav,A\n", "2: expected 3 cells (file,phoneme,voice), found 2"},
    {"QuoteLeftOpen", "file,phoneme,voice\n\"a.wav,A,kenji\n", "2: a quoted cell is not closed, or text follows its closing quote"},
    {"VoiceNotUtf8", "file,phoneme,voice\na.wav,A,\xC1\n", "2: a phoneme or voice that is not valid UTF-8"},
};

class ManifestErrors : public ToolTest, public ::testing::WithParamInterface<ManifestError> {};

TEST_P(ManifestErrors, NameTheLine) {
  WriteText(Path("a.wav"), "");
  WriteText(Path("m.csv"), GetParam().text);
  const std::string path = Path("m.csv").string();
  std::string message = GetParam().message;
  if (message.find("{dir}") != std::string::npos) message.replace(message.find("{dir}"), 5, (dir_ / "").string());
  EXPECT_EQ(ErrorOf([&] { tool::ReadManifest(path); }), path + ":" + message);
}

INSTANTIATE_TEST_SUITE_P(Cases, ManifestErrors, ::testing::ValuesIn(kManifestErrors), CaseName());

}  // namespace
}  // namespace rerez::test
