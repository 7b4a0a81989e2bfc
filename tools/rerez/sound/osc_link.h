// osc_link.h: one receiver of OSC over UDP: its host resolved once, a socket of the tool's own,
// the packets encoded by liblo, and a failure reported once.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace rerez::tool {

// a message of the shapes live sends: a string argument first when text is given, then a float
// when value holds one (neither: a message without arguments)
struct OscMessage {
  const std::string* address = nullptr;
  const std::string* text = nullptr;
  std::optional<float> value;
};

class OscLink {
 public:
  // option names the command-line option in messages ("--osc"); a UsageError for a target that
  // is not HOST:PORT or [HOST]:PORT, a ToolError for a host that does not resolve or cannot be
  // sent to
  OscLink(std::string option, const std::string& target);
  ~OscLink();
  OscLink(const OscLink&) = delete;
  OscLink& operator=(const OscLink&) = delete;

  // The messages as one datagram each, or all in one bundle (time tag "immediately"). A receiver
  // that is not there loses them; the first failure is reported once on standard error and the
  // run goes on.
  void Send(const std::vector<OscMessage>& messages, bool bundle);

 private:
  // one datagram, sent on the socket; false when it could not be (errno tells why)
  bool SendDatagram(const void* data, size_t size);

  std::string option_;
  std::string target_;
  // a socket of the target's family (IPv4 or IPv6: Debian's liblo resolves IPv4 hosts alone),
  // connected to it
  int socket_ = -1;
  bool warned_ = false;
};

// an OSC address: '/' first, then printable ASCII without the characters of patterns
bool IsOscAddress(const std::string& address);

}  // namespace rerez::tool
