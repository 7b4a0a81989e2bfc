// mixer_rate_test.cpp: sound at rates the analysis cannot read as they are, brought to the mixer's.
#include <nlohmann/json.hpp>

#include <cmath>
#include <vector>

#include "tests/support/float_compare.h"
#include "tests/tools/tool_runner.h"
#include "tools/rerez/sound/mixer_rate.h"

namespace rerez::test {
namespace {

std::vector<float> Sine(double hertz, double seconds, int rate) {
  std::vector<float> samples;
  for (int i = 0; i < static_cast<int>(seconds * rate); ++i)
    samples.push_back(static_cast<float>(0.5 * std::sin(2 * M_PI * hertz * i / rate)));
  return samples;
}

struct RateCase {
  const char* name;
  int32_t fileRate;
  int32_t analysisRate;
  int32_t fedRate;  // 0: the file's own, not resampled
};

const RateCase kRates[] = {
    {"TelephoneUpToTheAnalysisRate", 8000, 16000, 16000},
    {"CompactDiscAsItIs", 44100, 16000, 0},
    {"FortyEightKilohertzAsItIs", 48000, 16000, 0},
    {"NinetySixDownToFortyEight", 96000, 16000, 48000},
    {"ThreeEightyFourDownToFortyEight", 384000, 16000, 48000},
    {"AnAnalysisAboveTheMixerKeepsItsRate", 96000, 96000, 0},
};

class MixerRate : public ::testing::TestWithParam<RateCase> {};

// the resampled sound is the same sine at the new rate: same duration, no filter delay
TEST_P(MixerRate, KeepsTheSoundItsDurationAndItsTiming) {
  const RateCase& c = GetParam();
  tool::MonoAudio audio;
  audio.sampleRate = c.fileRate;
  audio.channels = 1;
  audio.samples = Sine(440, 0.5, c.fileRate);
  const std::optional<tool::MonoAudio> fed = tool::AtMixerRate(audio, c.analysisRate);
  ASSERT_EQ(fed.has_value(), c.fedRate != 0);
  if (!fed) return;
  EXPECT_EQ(fed->sampleRate, c.fedRate);
  const std::vector<float> expected = Sine(440, 0.5, c.fedRate);
  ASSERT_EQ(fed->samples.size(), expected.size());
  // away from the ends, where the filter sees the sound start and stop
  const size_t edge = static_cast<size_t>(c.fedRate / 100);
  for (size_t i = edge; i + edge < expected.size(); ++i)
    ASSERT_TRUE(Near(fed->samples[i], expected[i], 0, 2e-3)) << i << ": " << fed->samples[i] << " against " << expected[i];
}

INSTANTIATE_TEST_SUITE_P(Rates, MixerRate, ::testing::ValuesIn(kRates), CaseName());

class HighRateFiles : public ToolTest {};

// At 96 kHz and above, the shipped profile's ring of 1024 samples once held too little sound and
// every frame came out unvoiced with null coefficients; resampled, the file reads as it does at
// 48 kHz.
TEST_F(HighRateFiles, AnalyseAsTheSameSoundAtFortyEightKilohertz) {
  for (int rate : {48000, 96000, 192000, 8000}) {
    const std::string name = "tone" + std::to_string(rate) + ".wav";
    WriteWav(Path(name), Sine(300, 0.5, rate), rate);
    const ToolResult r = Run({"analyze", name, "--mfcc", "-o", name + ".json"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
  }
  auto frames = [&](int rate) {
    return nlohmann::json::parse(ReadText(Path("tone" + std::to_string(rate) + ".wav.json")))["frames"];
  };
  const nlohmann::json reference = frames(48000);
  for (int rate : {96000, 192000}) {
    const nlohmann::json f = frames(rate);
    ASSERT_EQ(f.size(), reference.size()) << rate;
    for (size_t i = 0; i < f.size(); ++i) {
      EXPECT_EQ(f[i]["voiced"], reference[i]["voiced"]) << rate << ", frame " << i;
      for (size_t k = 0; k < f[i]["mfcc"].size(); ++k)
        ASSERT_TRUE(Near(f[i]["mfcc"][k].get<double>(), reference[i]["mfcc"][k].get<double>(), 0.02, 0.02))
            << rate << ", frame " << i << ", coefficient " << k;
    }
  }
  // telephone audio is brought up to the analysis rate and voiced like any other
  int voiced = 0;
  for (const nlohmann::json& f : frames(8000)) voiced += f["voiced"].get<bool>();
  EXPECT_GT(voiced, 20);
}

// One sample at 192 kHz is a quarter of a sample at the mixer's 48 kHz, so the sound has none
// there; such a file once crashed the tool inside libsoxr, which was handed an empty output.
TEST_F(HighRateFiles, ASoundShorterThanOneMixerSampleHasNoFrames) {
  tool::MonoAudio audio;
  audio.sampleRate = 192000;
  audio.channels = 1;
  audio.samples = {0.5f};
  const std::optional<tool::MonoAudio> fed = tool::AtMixerRate(audio, 16000);
  ASSERT_TRUE(fed.has_value());
  EXPECT_EQ(fed->sampleRate, 48000);
  EXPECT_TRUE(fed->samples.empty());

  WriteWav(Path("click.wav"), {0.5f}, 192000);
  const ToolResult r = Run({"analyze", "click.wav", "-o", "click.json"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(nlohmann::json::parse(ReadText(Path("click.json")))["frames"].empty());
}

}  // namespace
}  // namespace rerez::test
