// replay_test.cpp: the ring-buffer replay schedule, and the analysis frames it yields per build.
#include <cmath>
#include <vector>

#include "host/lipsync_jobs.h"
#include "tests/ref/ring_replay_reference.h"
#include "tests/support/float_compare.h"
#include "tests/support/rerez_test.h"
#include "tests/tools/tool_runner.h"
#include "tools/rerez/common/tool_error.h"
#include "tools/rerez/lipsync/lipsync_analysis.h"
#include "tools/rerez/pictures/texture_pictures.h"
#include "tools/rerez/sound/ring_replay.h"

namespace rerez::test {
namespace {

using tool::RingReplay;

// Steps the ring-buffer replay over known samples and checks its schedule and ring contents
// against values worked out separately. One suite calls Next until it returns false, comparing
// each frame with ref::RingWindow. Another sends a chirp through AnalyseAudio on each build, then
// hands the same windows in time order to RunLipSync, so a wrong start index shows as different
// coefficients. The last test expects an oversized heatmap to be refused. Samples here count up
// from 1, so a misplaced one cannot pass for its neighbour.
std::vector<float> Ramp(int64_t count) {
  std::vector<float> samples;
  for (int64_t i = 0; i < count; ++i) samples.push_back(static_cast<float>(i + 1));
  return samples;
}

struct ReplayCase {
  const char* name;
  int64_t count;
  int32_t sampleRate;
  int32_t ringSize;
  double frameRate;
};

// Samples per frame are sampleRate / frameRate: 48000 / 60 = 800, less than the ring, while 48000
// / 10 = 4800 overruns it, and 44100 / 29.97 is about 1471.47, so frames alternate between 1471
// and 1472. The 1601 samples of the last case leave a third frame with a single one.
const ReplayCase kReplayCases[] = {
    {"ShorterThanOneFrame", 300, 48000, 1024, 60},
    {"FramesSmallerThanTheRing", 5000, 48000, 1024, 60},
    {"FractionalSamplesPerFrame", 10000, 44100, 1024, 29.97},
    {"FramesLargerThanTheRing", 20000, 48000, 1024, 10},
    {"FramesOfExactlyTheRing", 3 * 1024, 16000, 1024, 15.625},
    {"SoundEndingMidFrame", 1601, 48000, 7, 60},
};

class RingReplayCases : public ::testing::TestWithParam<ReplayCase> {};

TEST_P(RingReplayCases, EveryFrameHoldsTheNewestRingOfSamples) {
  const ReplayCase& c = GetParam();
  const std::vector<float> samples = Ramp(c.count);
  RingReplay replay(samples.data(), c.count, c.sampleRate, c.ringSize, c.frameRate);
  tool::ReplayFrame frame;
  int64_t frames = 0, previous = 0;
  while (replay.Next(frame)) {
    ASSERT_EQ(frame.index, frames);
    // the callback has delivered what is due by the end of the frame, never past the sound
    const int64_t due = std::min<int64_t>(c.count, static_cast<int64_t>(std::floor((frames + 1.0) * c.sampleRate / c.frameRate)));
    EXPECT_EQ(frame.delivered, due);
    EXPECT_GT(frame.delivered, previous) << "frame " << frames << " delivered nothing";
    // The time is that of the last delivered sample's end, not of the nominal frame: the
    // 300-sample case gives 300 / 48000 = 0.00625 s, not 1/60.
    EXPECT_DOUBLE_EQ(frame.time, static_cast<double>(frame.delivered) / c.sampleRate);
    const std::vector<double> expected = ref::RingWindow(samples, frame.delivered, c.ringSize);
    // Position 0 is the oldest sample, at startIndex, and reading wraps round: in a ring of 7 with
    // startIndex 5, position 3 is slot 1.
    for (int32_t i = 0; i < c.ringSize; ++i)
      ASSERT_EQ(replay.ring()[static_cast<size_t>((frame.startIndex + i) % c.ringSize)], expected[static_cast<size_t>(i)])
          << "frame " << frames << ", block position " << i;
    previous = frame.delivered;
    ++frames;
  }
  EXPECT_EQ(frames, replay.frameCount());
  EXPECT_EQ(previous, c.count) << "the last frame must reach the end of the sound";
}

INSTANTIATE_TEST_SUITE_P(Schedules, RingReplayCases, ::testing::ValuesIn(kReplayCases),
                         CaseName());

// A sound through the tool's replay and each build's analysis job.
class ReplayedAnalysis : public PerBuild {};

TEST_P(ReplayedAnalysis, VolumesAreTheRingsRootMeanSquareAndTheRingIsReadFromItsOldestSample) {
  tool::MonoAudio audio;
  audio.sampleRate = 48000;
  audio.channels = 1;
  // a chirp under a slow swell, so that every frame's block differs from the next
  for (int i = 0; i < 4000; ++i) {
    const double t = i / 48000.0;
    audio.samples.push_back(static_cast<float>((0.2 + 0.6 * t / 0.0833) * std::sin(2 * M_PI * (200 + 3000 * t) * t)));
  }
  tool::AnalysisRequest request;
  request.build = build();
  // A frame brings 800 samples, which is no multiple of 512, so a ring filled round and round
  // would stop at slot 288 after the first frame, with its oldest sample away from slot 0.
  request.settings.ringSize = 512;
  const tool::Timeline timeline = tool::AnalyseAudio(TheHost(), audio, "chirp", request);
  ASSERT_EQ(timeline.frames.size(), 5u);  // 4000 samples at 800 per frame

  // One input serves all frames: the loop replaces ringBuffer and leaves the rest as set here.
  host::LipSyncAnalysis ordered;
  ordered.sampleRate = audio.sampleRate;
  ordered.coefficientCount = request.settings.coefficients;
  // Standardising with means of 0 and deviations of 1 leaves coefficients unchanged.
  ordered.means.assign(12, 0.0f);
  ordered.standardDeviations.assign(12, 1.0f);
  for (size_t f = 0; f < timeline.frames.size(); ++f) {
    const int64_t delivered = std::min<int64_t>(4000, static_cast<int64_t>(800 * (f + 1)));
    EXPECT_TRUE(Near(timeline.frames[f].volume, ref::RingWindowRms(audio.samples, delivered, 512), 1e-5)) << "frame " << f;
    // the same block handed over already in time order must give the same coefficients
    ordered.ringBuffer.clear();
    for (double x : ref::RingWindow(audio.samples, delivered, 512)) ordered.ringBuffer.push_back(static_cast<float>(x));
    const host::LipSyncOutcome direct = host::RunLipSync(TheHost(), build(), ordered);
    ASSERT_EQ(timeline.frames[f].mfcc.size(), direct.mfcc.size());
    // A distance of 0 allows no rounding difference, since both sides give the same build the same
    // samples.
    for (size_t k = 0; k < direct.mfcc.size(); ++k)
      EXPECT_EQ(UlpDistance(timeline.frames[f].mfcc[k], direct.mfcc[k]), 0)
          << timeline.frames[f].mfcc[k] << " against " << direct.mfcc[k] << ", frame " << f << ", coefficient " << k + 1;
  }
}

REREZ_INSTANTIATE_PER_BUILD(ReplayedAnalysis);

// 4103 frames of 1023 coefficients at 256 rows each would be 1 074 526 464 pixels, past 2^30
TEST(Pictures, AHeatmapLargerThanAPngHoldsIsRefusedBeforeItIsMade) {
  tool::Timeline timeline;
  timeline.settings.melChannels = 1024;
  timeline.settings.coefficients = 1023;
  // 4100 frames would still fit, at 1 073 740 800 pixels.
  timeline.frames.resize(4103);
  for (tool::TimelineFrame& f : timeline.frames) f.mfcc.assign(1023, 1.0f);
  try {
    tool::WriteHeatmap(TheHost(), host::Build::Dispatch, timeline, 256, "h.png");
    ADD_FAILURE() << "no error";
  } catch (const tool::ToolError& e) {
    EXPECT_STREQ(e.what(),
                 "'h.png': a picture of 4103 x 261888 pixels is more than the 2^30 pixels a PNG file of this tool holds; a "
                 "smaller --heatmap-row makes it fit");
  }
  EXPECT_FALSE(std::filesystem::exists("h.png"));
}

}  // namespace
}  // namespace rerez::test
