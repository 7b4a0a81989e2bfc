// fuzz_input.h: what every fuzz target needs: the input as a file, and one host for the process.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "host/host.h"

namespace rerez::fuzz {

// The bytes as an unnamed in-memory file that readers taking a path open like any other (its path
// is /proc/self/fd/N); closed when this goes.
class InputFile {
 public:
  InputFile(const uint8_t* data, size_t size);
  ~InputFile();
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;
  const std::string& path() const { return path_; }

 private:
  int fd_ = -1;
  std::string path_;
};

// the library loaded and initialised once per process, with two workers
host::Host& FuzzHost();

}  // namespace rerez::fuzz
