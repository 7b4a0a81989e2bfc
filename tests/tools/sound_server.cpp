// sound_server.cpp: the daemon's configuration, its start and the wait for its socket.
#include "tests/tools/sound_server.h"

#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "tests/tools/tool_runner.h"

namespace rerez::test {
namespace fs = std::filesystem;

SoundServer::SoundServer(const fs::path& directory) {
  if (!HasProgram("pulseaudio") || !HasProgram("pactl")) {
    why_ = "pulseaudio and pactl are not installed (scripts/install-deps.sh installs them)";
    return;
  }
  // a socket's path holds at most 107 bytes, which a test's directory may exceed: a short one of ours
  char shortDirectory[] = "/tmp/rerez-pulse-XXXXXX";
  if (mkdtemp(shortDirectory) == nullptr) {
    why_ = "cannot make a directory for the sound server's socket";
    return;
  }
  runtime_ = shortDirectory;
  const fs::path runtime = runtime_, socket = runtime_ / "socket";
  // no session bus, no hardware, no cookie: one null sink at the rate the tests play at
  WriteText(directory / "pulse.pa",
            "load-module module-native-protocol-unix auth-anonymous=1 socket=" + socket.string() + "\n" +
                "load-module module-null-sink sink_name=" + kSink + " rate=48000 channels=1\n" +
                "set-default-sink " + kSink + "\nset-default-source " + kSource + "\n");
  environment_ = {"PULSE_SERVER=unix:" + socket.string(), "XDG_RUNTIME_DIR=" + runtime.string(),
                  "HOME=" + directory.string()};
  daemon_ = std::make_unique<ChildProcess>(
      std::vector<std::string>{"pulseaudio", "--daemonize=no", "--exit-idle-time=-1", "-n", "-F", (directory / "pulse.pa").string(),
                               "--use-pid-file=no", "--disallow-exit", "--log-target=stderr"},
      directory, fs::path(), environment_);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    if (!daemon_->Running()) break;
    if (RunSoundClient(*this, {"pactl", "info"}, directory) == 0) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  const std::string log = daemon_->err();
  why_ = "the sound server did not start here: " + log.substr(log.rfind('\n', log.size() - 2) + 1);
  daemon_.reset();
}

SoundServer::~SoundServer() {
  Stop();
  std::error_code error;
  if (!runtime_.empty()) fs::remove_all(runtime_, error);
}

void SoundServer::Stop() {
  if (daemon_) daemon_->Stop(SIGTERM);
}

int RunSoundClient(const SoundServer& server, const std::vector<std::string>& argv, const fs::path& directory) {
  ChildProcess client(argv, directory, fs::path(), server.environment());
  return client.Stop(0);
}

}  // namespace rerez::test
