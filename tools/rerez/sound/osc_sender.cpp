// osc_sender.cpp: addresses, one resolution, and the messages of each frame.
#include "tools/rerez/sound/osc_sender.h"

#include <lo/lo.h>
#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "tools/rerez/common/messages.h"
#include "tools/rerez/common/tool_error.h"

namespace rerez::tool {
namespace {

// an OSC address: '/' first, then printable ASCII without the characters of patterns
bool IsOscAddress(const std::string& address) {
  if (address.empty() || address[0] != '/') return false;
  for (char c : address)
    if (c <= ' ' || c > '~' || std::string("#*,?[]{}").find(c) != std::string::npos) return false;
  return true;
}

// HOST:PORT or [HOST]:PORT into its parts; a UsageError when it is neither
void SplitTarget(const std::string& target, std::string& host, std::string& port) {
  const size_t colon = target.rfind(':');
  if (colon == std::string::npos || colon == 0 || colon + 1 == target.size())
    throw UsageError("--osc '" + target + "': expected HOST:PORT");
  host = target.substr(0, colon);
  port = target.substr(colon + 1);
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  if (port.find_first_not_of("0123456789") != std::string::npos || port.size() > 5 || std::stoi(port) < 1 ||
      std::stoi(port) > 65535)
    throw UsageError("--osc '" + target + "': the port must be a number from 1 to 65535");
}

}  // namespace

OscSender::OscSender(const OscOptions& options, const std::vector<std::string>& phonemes)
    : target_(options.target), bundle_(options.bundle) {
  const std::string placeholder = "{phoneme}";
  const size_t at = options.phonemeAddress.find(placeholder);
  if (at == std::string::npos)
    throw UsageError("--osc-phoneme-address '" + options.phonemeAddress + "': must hold {phoneme}");
  // the address with a phoneme's name in place of the placeholder (built by parts: GCC 12 warns
  // falsely of overlapping copies in std::string::replace here)
  auto addressOf = [&](const std::string& name) {
    return options.phonemeAddress.substr(0, at) + name + options.phonemeAddress.substr(at + placeholder.size());
  };
  if (!IsOscAddress(addressOf("A")))
    throw UsageError("--osc-phoneme-address '" + options.phonemeAddress +
                     "': not an OSC address ('/' first, printable ASCII without spaces or #*,?[]{})");
  if (!IsOscAddress(options.volumeAddress))
    throw UsageError("--osc-volume-address '" + options.volumeAddress +
                     "': not an OSC address ('/' first, printable ASCII without spaces or #*,?[]{})");
  for (const std::string& name : phonemes) {
    const std::string address = addressOf(name);
    if (!IsOscAddress(address))
      throw ToolError("the phoneme '" + name + "' makes no OSC address: '" + address + "' (rename it in the profile)");
    phonemeAddresses_.push_back(address);
  }
  volumeAddress_ = options.volumeAddress;

  std::string host, port;
  SplitTarget(options.target, host, port);
  // resolved once here, so that no frame waits for a name lookup
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_DGRAM;
  addrinfo* found = nullptr;
  const int error = getaddrinfo(host.c_str(), port.c_str(), &hints, &found);
  if (error != 0) throw ToolError("--osc '" + target_ + "': the host '" + host + "' does not resolve: " + gai_strerror(error));
  // a name of both families (localhost on most desktops: ::1 first) is reached over IPv4, where
  // liblo's receivers listen; [::1] or an IPv6-only name is reached over IPv6
  const addrinfo* chosen = found;
  for (const addrinfo* a = found; a != nullptr; a = a->ai_next)
    if (a->ai_family == AF_INET) {
      chosen = a;
      break;
    }
  socket_ = socket(chosen->ai_family, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  const bool connected = socket_ >= 0 && connect(socket_, chosen->ai_addr, chosen->ai_addrlen) == 0;
  const int reason = errno;
  freeaddrinfo(found);
  if (!connected) {
    if (socket_ >= 0) close(socket_);
    throw ToolError("--osc '" + target_ + "': cannot send there: " + std::strerror(reason));
  }
}

OscSender::~OscSender() { close(socket_); }

bool OscSender::SendDatagram(const void* data, size_t size) {
  ssize_t sent = 0;
  do sent = send(socket_, data, size, MSG_NOSIGNAL);
  while (sent < 0 && errno == EINTR);
  return sent == static_cast<ssize_t>(size);
}

void OscSender::Send(const std::vector<float>& values, float volume) {
  auto message = [](float v) {
    lo_message m = lo_message_new();
    lo_message_add_float(m, v);
    return m;
  };
  const size_t count = std::min(values.size(), phonemeAddresses_.size());
  bool sent = true;
  int reason = 0;
  // liblo's encoding (malloc'd) sent as one datagram; the first failure's errno is kept
  auto sendEncoded = [&](void* data, size_t size) {
    if (data == nullptr || !SendDatagram(data, size)) {
      if (sent) reason = data == nullptr ? ENOMEM : errno;
      sent = false;
    }
    std::free(data);
  };
  if (bundle_) {
    lo_bundle b = lo_bundle_new(LO_TT_IMMEDIATE);
    for (size_t i = 0; i < count; ++i) lo_bundle_add_message(b, phonemeAddresses_[i].c_str(), message(values[i]));
    lo_bundle_add_message(b, volumeAddress_.c_str(), message(volume));
    size_t size = 0;
    void* data = lo_bundle_serialise(b, nullptr, &size);
    sendEncoded(data, size);
    lo_bundle_free_recursive(b);
  } else {
    auto sendOne = [&](const std::string& path, float v) {
      lo_message m = message(v);
      size_t size = 0;
      void* data = lo_message_serialise(m, path.c_str(), nullptr, &size);
      sendEncoded(data, size);
      lo_message_free(m);
    };
    for (size_t i = 0; i < count; ++i) sendOne(phonemeAddresses_[i], values[i]);
    sendOne(volumeAddress_, volume);
  }
  if (!sent && !warned_) {
    warned_ = true;
    Note("rerez live: OSC to " + target_ + ": " + std::strerror(reason) + " (going on)");
  }
}

}  // namespace rerez::tool
