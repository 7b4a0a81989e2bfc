// host_error.h: the two ways the host stand-in reports trouble.
#pragma once

#include <stdexcept>
#include <string>

namespace rerez::host {

// A fault on the host's side: a library that cannot be loaded, a missing symbol, an unknown
// service name, an allocator misuse, a job scheduled over views that are too short.
class HostError : public std::runtime_error {
 public:
  explicit HostError(const std::string& what) : std::runtime_error("rerez host: " + what) {}
};

// An exception the library raised through rerez_abort, delivered to whoever scheduled the job.
class HostException : public std::runtime_error {
 public:
  HostException(std::string type, std::string message)
      : std::runtime_error(type + ": " + message), type_(std::move(type)), message_(std::move(message)) {}
  const std::string& type() const { return type_; }
  const std::string& message() const { return message_; }

 private:
  std::string type_;
  std::string message_;
};

}  // namespace rerez::host
