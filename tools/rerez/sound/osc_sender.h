// osc_sender.h: a frame's values as OSC messages over UDP, encoded by liblo.
#pragma once

#include <string>
#include <vector>

namespace rerez::tool {

struct OscOptions {
  std::string target;                                  // HOST:PORT ([IPv6]:PORT)
  std::string phonemeAddress = "/rerez/phoneme/{phoneme}";  // {phoneme} becomes each phoneme's name
  std::string volumeAddress = "/rerez/volume";
  bool bundle = false;                                 // a frame's messages in one bundle
};

class OscSender {
 public:
  // Checks the addresses against the phoneme names (a UsageError for a pattern that is no OSC
  // address or lacks {phoneme}, a ToolError for a name that makes none) and resolves the host
  // once (a ToolError when it does not resolve).
  OscSender(const OscOptions& options, const std::vector<std::string>& phonemes);
  ~OscSender();
  OscSender(const OscSender&) = delete;
  OscSender& operator=(const OscSender&) = delete;

  // One float message per phoneme value, then one for the volume. A receiver that is not there
  // loses them; the first failure is reported once on standard error and the run goes on.
  void Send(const std::vector<float>& values, float volume);

  const std::vector<std::string>& phonemeAddresses() const { return phonemeAddresses_; }

 private:
  // one datagram, sent on the socket; false when it could not be (errno tells why)
  bool SendDatagram(const void* data, size_t size);

  std::string target_;
  // a socket of the target's family (IPv4 or IPv6: Debian's liblo resolves IPv4 hosts alone),
  // connected to it
  int socket_ = -1;
  std::vector<std::string> phonemeAddresses_;
  std::string volumeAddress_;
  bool bundle_;
  bool warned_ = false;
};

}  // namespace rerez::tool
