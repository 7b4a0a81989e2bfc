// tool_live_latency_bench.cpp: rerez live as a program pipes into it: from a sample entering its
// standard input to the frame holding it leaving as a JSON line and as an OSC message.
//
// A writer thread plays a voice-like sound into the tool's standard input in real time, 1 ms of
// 48 kHz 16-bit samples per write, and stamps each write. A reader stamps each line as it comes and
// a UDP socket each frame's volume message (the last of the frame's messages). A frame's latency
// is its arrival less the stamp of the write that held its newest sample. REREZ_LIVE_SECONDS sets
// the length of a run (60 by default); each build runs once.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_support.h"

namespace rerez::bench {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kRate = 48000;
constexpr int kChunk = kRate / 1000;  // samples per write
constexpr double kFrameRate = 60;

double Seconds() {
  const char* text = std::getenv("REREZ_LIVE_SECONDS");
  return text != nullptr && std::atof(text) > 0 ? std::atof(text) : 60.0;
}

// a voice-like sound: harmonics of a gliding pitch, syllables of 0.3 s with a pause between
std::vector<int16_t> Voice(int64_t count) {
  std::vector<int16_t> samples(static_cast<size_t>(count));
  double phase = 0;
  for (int64_t i = 0; i < count; ++i) {
    phase += 2 * M_PI * (120.0 + 30.0 * std::sin(i * 2.0 / kRate)) / kRate;
    double v = 0;
    for (int h = 1; h <= 6; ++h) v += std::sin(h * phase + h) / h;
    const bool pause = (i % (kRate * 4 / 10)) > kRate * 3 / 10;
    samples[static_cast<size_t>(i)] = static_cast<int16_t>(pause ? 0 : std::lround(6000 * v));
  }
  return samples;
}

double Percentile(std::vector<double> values, double share) {
  if (values.empty()) return NAN;
  std::sort(values.begin(), values.end());
  return values[std::min(values.size() - 1, static_cast<size_t>(share * static_cast<double>(values.size())))];
}

void LiveLatency(benchmark::State& state, const char* build) {
  AddContext();
  const double seconds = Seconds();
  const int64_t total = static_cast<int64_t>(seconds * kRate);
  const std::vector<int16_t> voice = Voice(total);
  for (auto _ : state) {
    // the OSC receiver: a socket of loopback on a port of the system's choosing
    const int receiver = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(receiver, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    getsockname(receiver, reinterpret_cast<sockaddr*>(&address), &length);
    const std::string target = "127.0.0.1:" + std::to_string(ntohs(address.sin_port));

    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) {
      state.SkipWithError("no pipes");
      return;
    }
    std::vector<std::string> arguments{REREZ_TOOL_PATH, "live", "-i", "-", "--osc", target, "--build", build};
    std::vector<char*> argv;
    for (std::string& a : arguments) argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
      dup2(in[0], STDIN_FILENO);
      dup2(out[1], STDOUT_FILENO);
      execv(argv[0], argv.data());
      _exit(127);
    }
    close(in[0]);
    close(out[1]);

    std::vector<Clock::time_point> written(static_cast<size_t>(total / kChunk));
    std::vector<double> lineLatency, oscLatency;
    std::vector<int64_t> frameEnds;  // the newest sample of each line's frame
    std::vector<Clock::time_point> oscArrivals;
    std::atomic<bool> done{false};
    std::thread writer([&] {
      const Clock::time_point start = Clock::now();
      for (size_t c = 0; c < written.size(); ++c) {
        std::this_thread::sleep_until(start + std::chrono::microseconds(1000 * static_cast<int64_t>(c)));
        written[c] = Clock::now();
        if (write(in[1], voice.data() + c * kChunk, kChunk * sizeof(int16_t)) < 0) break;
      }
      close(in[1]);
    });
    std::thread osc([&] {
      char packet[512];
      const char* volume = "/rerez/volume";
      while (!done) {
        pollfd p{receiver, POLLIN, 0};
        if (poll(&p, 1, 50) <= 0) continue;
        const ssize_t got = recv(receiver, packet, sizeof packet, 0);
        if (got > 0 && std::strncmp(packet, volume, std::strlen(volume) + 1) == 0) oscArrivals.push_back(Clock::now());
      }
    });
    std::string pending;
    char buffer[65536];
    for (;;) {
      const ssize_t got = read(out[0], buffer, sizeof buffer);
      if (got <= 0) break;
      const Clock::time_point now = Clock::now();
      pending.append(buffer, static_cast<size_t>(got));
      for (size_t end; (end = pending.find('\n')) != std::string::npos; pending.erase(0, end + 1)) {
        // {"time":T,...}: T seconds of samples delivered when the frame ran
        const double time = std::atof(pending.c_str() + 8);
        const int64_t newest = std::llround(time * kRate) - 1;
        frameEnds.push_back(newest);
        const size_t chunk = static_cast<size_t>(newest / kChunk);
        if (chunk < written.size()) lineLatency.push_back(std::chrono::duration<double>(now - written[chunk]).count());
      }
    }
    writer.join();
    int status = 0;
    waitpid(pid, &status, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    done = true;
    osc.join();
    close(out[0]);
    close(receiver);
    for (size_t f = 0; f < oscArrivals.size() && f < frameEnds.size(); ++f) {
      const size_t chunk = static_cast<size_t>(frameEnds[f] / kChunk);
      if (chunk < written.size()) oscLatency.push_back(std::chrono::duration<double>(oscArrivals[f] - written[chunk]).count());
    }
    state.counters["frames"] = static_cast<double>(frameEnds.size());
    state.counters["osc_frames"] = static_cast<double>(oscArrivals.size());
    state.counters["frame_period_ms"] = 1000 / kFrameRate;
    state.counters["line_p50_ms"] = 1000 * Percentile(lineLatency, 0.5);
    state.counters["line_p99_ms"] = 1000 * Percentile(lineLatency, 0.99);
    state.counters["osc_p50_ms"] = 1000 * Percentile(oscLatency, 0.5);
    state.counters["osc_p99_ms"] = 1000 * Percentile(oscLatency, 0.99);
  }
}

void Register() {
  for (Build build : {Build::Avx2, Build::Sse2}) {
    if (!BuildRuns(build)) continue;
    const char* name = host::BuildName(build);
    benchmark::RegisterBenchmark((std::string("LiveLatency/") + name).c_str(), LiveLatency, name)
        ->Iterations(1)
        ->Unit(benchmark::kSecond);
  }
}

const bool kRegistered = (Register(), true);

}  // namespace
}  // namespace rerez::bench
