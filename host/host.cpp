// host.cpp: the stand-in host's set-up.
#include "host/host.h"

#include <cstdlib>

#include "frame/cpu_level.h"

#ifndef REREZ_DEFAULT_LIBRARY_PATH
#define REREZ_DEFAULT_LIBRARY_PATH "librerez.so"
#endif

namespace rerez::host {

std::string DefaultLibraryPath() {
  const char* path = std::getenv("REREZ_LIBRARY");
  return path != nullptr && *path != '\0' ? path : REREZ_DEFAULT_LIBRARY_PATH;
}

Host::Host() : Host(Options{}) {}

Host::Host(Options options)
    : library_(std::make_unique<Library>(options.libraryPath)),
      jobs_(std::make_unique<JobSystem>(options.workerCount)) {
  library_->Initialize(StandardResolver());
}

int ProcessorLevel() { return CpuFeatureLevel(DetectCpuRegisters()); }

bool ProcessorHasAvx2Build() { return ProcessorLevel() >= kAvx2Level; }

}  // namespace rerez::host
