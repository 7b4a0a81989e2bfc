// osc_link.cpp: one resolution, the socket, and liblo's encoding of each packet.
#include "tools/rerez/sound/osc_link.h"

#include <lo/lo.h>
#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "tools/rerez/common/messages.h"
#include "tools/rerez/common/tool_error.h"

namespace rerez::tool {
namespace {

// HOST:PORT or [HOST]:PORT into its parts; a UsageError when it is neither
void SplitTarget(const std::string& option, const std::string& target, std::string& host, std::string& port) {
  // Splitting at the last colon keeps the colons of an IPv6 host: "[::1]:9000" gives "[::1]" and
  // "9000", and the brackets come off below.
  const size_t colon = target.rfind(':');
  if (colon == std::string::npos || colon == 0 || colon + 1 == target.size())
    throw UsageError(option + " '" + target + "': expected HOST:PORT");
  host = target.substr(0, colon);
  port = target.substr(colon + 1);
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  // The digit and length tests must come before stoi: they leave one to five digits, at most
  // 99999, so stoi can neither throw nor overflow.
  if (port.find_first_not_of("0123456789") != std::string::npos || port.size() > 5 || std::stoi(port) < 1 ||
      std::stoi(port) > 65535)
    throw UsageError(option + " '" + target + "': the port must be a number from 1 to 65535");
}

// The text goes in before the value, which fixes the argument order. The caller owns the result:
// Send frees it itself or hands it to a bundle.
lo_message Encode(const OscMessage& m) {
  lo_message encoded = lo_message_new();
  if (m.text != nullptr) lo_message_add_string(encoded, m.text->c_str());
  if (m.value) lo_message_add_float(encoded, *m.value);
  return encoded;
}

}  // namespace

bool IsOscAddress(const std::string& address) {
  if (address.empty() || address[0] != '/') return false;
  // Bytes above 127 are refused whether char is signed (negative, so below ' ') or unsigned (above
  // '~').
  for (char c : address)
    if (c <= ' ' || c > '~' || std::string("#*,?[]{}").find(c) != std::string::npos) return false;
  return true;
}

OscLink::OscLink(std::string option, const std::string& target) : option_(std::move(option)), target_(target) {
  std::string host, port;
  SplitTarget(option_, target, host, port);
  // resolved once here, so that no frame waits for a name lookup
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_DGRAM;
  addrinfo* found = nullptr;
  const int error = getaddrinfo(host.c_str(), port.c_str(), &hints, &found);
  if (error != 0)
    throw ToolError(option_ + " '" + target_ + "': the host '" + host + "' does not resolve: " + gai_strerror(error));
  // a name of both families (localhost on most desktops: ::1 first) is reached over IPv4, where
  // liblo's receivers listen; [::1] or an IPv6-only name is reached over IPv6
  const addrinfo* chosen = found;
  for (const addrinfo* a = found; a != nullptr; a = a->ai_next)
    if (a->ai_family == AF_INET) {
      chosen = a;
      break;
    }
  socket_ = socket(chosen->ai_family, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  // Connecting a datagram socket sends nothing; it fixes the peer, so send needs no address. When
  // socket fails, connect is skipped and errno is still socket's.
  const bool connected = socket_ >= 0 && connect(socket_, chosen->ai_addr, chosen->ai_addrlen) == 0;
  // Saved before freeaddrinfo and close, either of which may change errno.
  const int reason = errno;
  freeaddrinfo(found);
  if (!connected) {
    // The destructor does not run when the constructor throws, so the descriptor is closed here.
    if (socket_ >= 0) close(socket_);
    throw ToolError(option_ + " '" + target_ + "': cannot send there: " + std::strerror(reason));
  }
}

OscLink::~OscLink() { close(socket_); }

bool OscLink::SendDatagram(const void* data, size_t size) {
  ssize_t sent = 0;
  // A send interrupted by a signal is repeated; any other error ends the loop with errno intact
  // for Send.
  do sent = send(socket_, data, size, MSG_NOSIGNAL);
  while (sent < 0 && errno == EINTR);
  return sent == static_cast<ssize_t>(size);
}

void OscLink::Send(const std::vector<OscMessage>& messages, bool bundle) {
  bool sent = true;
  int reason = 0;
  // liblo's encoding (malloc'd) sent as one datagram; the first failure's errno is kept
  auto sendEncoded = [&](void* data, size_t size) {
    if (data == nullptr || !SendDatagram(data, size)) {
      // errno is read before the free below, and only while sent is still true, so later failures
      // do not replace the first reason.
      if (sent) reason = data == nullptr ? ENOMEM : errno;
      sent = false;
    }
    std::free(data);
  };
  if (bundle) {
    lo_bundle b = lo_bundle_new(LO_TT_IMMEDIATE);
    // The bundle takes over each encoded message; lo_bundle_free_recursive releases them with it.
    for (const OscMessage& m : messages) lo_bundle_add_message(b, m.address->c_str(), Encode(m));
    size_t size = 0;
    void* data = lo_bundle_serialise(b, nullptr, &size);
    sendEncoded(data, size);
    lo_bundle_free_recursive(b);
  } else {
    for (const OscMessage& m : messages) {
      lo_message encoded = Encode(m);
      size_t size = 0;
      void* data = lo_message_serialise(encoded, m.address->c_str(), nullptr, &size);
      sendEncoded(data, size);
      lo_message_free(encoded);
    }
  }
  // warned_ is never reset, so a link reports one failure in its lifetime, and later messages are
  // still attempted.
  if (!sent && !warned_) {
    warned_ = true;
    // Drops the leading dashes: "--osc" becomes "OSC" in the note. The option must have at least
    // two characters, or substr throws.
    std::string kind = option_.substr(2);
    for (char& c : kind) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    Note("rerez live: " + kind + " to " + target_ + ": " + std::strerror(reason) + " (going on)");
  }
}

}  // namespace rerez::tool
