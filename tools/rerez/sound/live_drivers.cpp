// live_drivers.cpp: the stream loop and the device's capture thread beside its frame clock.
#include "tools/rerez/sound/live_drivers.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>

#include "tools/rerez/sound/audio_ring.h"
#include "tools/rerez/sound/ring_replay.h"

namespace rerez::tool {

using Clock = std::chrono::steady_clock;

void RunStream(SampleSource& source, const AnalysisSettings& settings, LiveAnalysis& analysis, LiveOutput& output,
               StopSignals& stop) {
  const int32_t rate = source.sampleRate();
  AudioRing ring(settings.ringSize);
  int64_t frame = 0;
  int64_t frameEnd = FrameEnd(frame, rate, settings.frameRate);
  auto emit = [&](Clock::time_point arrived) {
    float level = 0;
    TimelineFrame f = analysis.Analyse(ring.samples(), ring.writePosition(), static_cast<double>(ring.written()) / rate, level);
    output.Emit(f, level, arrived);
  };
  std::vector<float> chunk;
  while (source.Read(chunk, stop)) {
    const Clock::time_point arrived = Clock::now();
    for (size_t i = 0; i < chunk.size();) {
      const size_t take = std::min(chunk.size() - i, static_cast<size_t>(frameEnd - ring.written()));
      ring.Write(chunk.data() + i, static_cast<int64_t>(take));
      i += take;
      if (ring.written() == frameEnd) {
        emit(arrived);
        frameEnd = FrameEnd(++frame, rate, settings.frameRate);
      }
    }
    chunk.clear();
  }
  // the samples after the last whole frame make one more, as the replay of a file does
  if (!stop.Raised() && ring.written() > (frame == 0 ? 0 : FrameEnd(frame - 1, rate, settings.frameRate))) emit(Clock::now());
}

void RunDevice(PulseCapture& capture, int32_t sampleRate, const AnalysisSettings& settings, LiveAnalysis& analysis,
               LiveOutput& output, StopSignals& stop) {
  // what the capture thread shares with the frame clock
  std::mutex mutex;
  AudioRing ring(settings.ringSize);
  Clock::time_point newest;
  std::string lost;
  std::atomic<bool> ending{false};

  std::thread callback([&] {
    std::vector<float> period;
    while (!ending.load(std::memory_order_relaxed)) {
      period.clear();
      try {
        capture.Read(period);
      } catch (const DeviceLost& e) {
        std::lock_guard<std::mutex> lock(mutex);
        lost = e.what();
        return;
      }
      const Clock::time_point now = Clock::now();
      std::lock_guard<std::mutex> lock(mutex);
      ring.Write(period.data(), static_cast<int64_t>(period.size()));
      newest = now;
    }
  });
  struct Join {
    std::atomic<bool>& ending;
    std::thread& thread;
    ~Join() {
      ending = true;
      thread.join();
    }
  } join{ending, callback};

  const auto period = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / settings.frameRate));
  std::vector<float> samples(static_cast<size_t>(settings.ringSize));
  Clock::time_point next = Clock::now() + period;
  while (!stop.WaitUntil(next)) {
    int32_t startIndex = 0;
    int64_t written = 0;
    Clock::time_point arrived;
    {
      std::lock_guard<std::mutex> lock(mutex);
      if (!lost.empty()) throw DeviceLost(lost);
      std::copy(ring.samples().begin(), ring.samples().end(), samples.begin());
      startIndex = ring.writePosition();
      written = ring.written();
      arrived = newest;
    }
    // nothing is analysed before the device delivered its first period
    if (written > 0) {
      float level = 0;
      TimelineFrame f = analysis.Analyse(samples, startIndex, static_cast<double>(written) / sampleRate, level);
      output.Emit(f, level, arrived);
    }
    // a frame that came too late is not made up for: the clock goes on from now
    next += period;
    const Clock::time_point now = Clock::now();
    if (next < now) next = now + period - (now - next) % period;
  }
}

}  // namespace rerez::tool
