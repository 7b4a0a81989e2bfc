// fuzz_input.cpp: the in-memory input file and the process's host.
#include "fuzz/fuzz_input.h"

#include <dlfcn.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>

namespace rerez::fuzz {

InputFile::InputFile(const uint8_t* data, size_t size) {
  fd_ = memfd_create("fuzz-input", MFD_CLOEXEC);
  if (fd_ < 0) std::abort();
  for (size_t done = 0; done < size;) {
    const ssize_t n = write(fd_, data + done, size - done);
    if (n <= 0) std::abort();
    done += static_cast<size_t>(n);
  }
  path_ = "/proc/self/fd/" + std::to_string(fd_);
}

InputFile::~InputFile() { close(fd_); }

host::Host& FuzzHost() {
  static host::Host* host = [] {
    host::Host::Options options;
    options.workerCount = 2;
    return new host::Host(options);
  }();
  return *host;
}

}  // namespace rerez::fuzz

// The library's coverage counters live in its own mapping. Hosts load and unload it as they come
// and go, and libFuzzer reads the counters of every module it has seen after each input, so the
// library is loaded here once for good (RTLD_NODELETE): later loads share this copy.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (dlopen(rerez::host::DefaultLibraryPath().c_str(), RTLD_NOW | RTLD_NODELETE) == nullptr) std::abort();
  return 0;
}
