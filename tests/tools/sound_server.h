// sound_server.h: a PulseAudio daemon of the test's own, with a null sink whose monitor is the
// capture source, reached through a socket in the test's directory.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/tools/child_process.h"

namespace rerez::test {

class SoundServer {
 public:
  // the sink sound is played into, and the source that captures it
  static constexpr const char* kSink = "rerez_test";
  static constexpr const char* kSource = "rerez_test.monitor";

  // Starts the daemon in directory and waits until it answers; on failure why() says what went
  // wrong, for a test to skip with.
  explicit SoundServer(const std::filesystem::path& directory);
  ~SoundServer();

  bool running() const { return why_.empty(); }
  const std::string& why() const { return why_; }
  // PULSE_SERVER=..., and the runtime and home directories, for a client's environment
  const std::vector<std::string>& environment() const { return environment_; }
  // Ends the daemon (its clients lose their streams).
  void Stop();

 private:
  std::unique_ptr<ChildProcess> daemon_;
  std::filesystem::path runtime_;  // the daemon's runtime directory, holding its socket
  std::vector<std::string> environment_;
  std::string why_;
};

// runs a program of PulseAudio's tools (pactl, paplay) against the server and waits for it; its
// exit code
int RunSoundClient(const SoundServer& server, const std::vector<std::string>& argv, const std::filesystem::path& directory);

}  // namespace rerez::test
