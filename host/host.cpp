// host.cpp: the stand-in host's set-up.
#include "host/host.h"

#include <cstdlib>

#include "frame/cpu_level.h"

#ifndef REREZ_DEFAULT_LIBRARY_PATH
#define REREZ_DEFAULT_LIBRARY_PATH "librerez.so"
#endif

namespace rerez::host {

namespace {
// set once at start-up, before any host exists; made on first use, as a host may be created while
// other files are still being initialised
std::string& ProgramLibraryPath() {
  static std::string path = REREZ_DEFAULT_LIBRARY_PATH;
  return path;
}
}  // namespace

std::string DefaultLibraryPath() {
  const char* path = std::getenv("REREZ_LIBRARY");
  return path != nullptr && *path != '\0' ? path : ProgramLibraryPath();
}

void SetDefaultLibraryPath(std::string path) { ProgramLibraryPath() = std::move(path); }

Host::Host() : Host(Options{}) {}

Host::Host(Options options)
    : library_(std::make_unique<Library>(options.libraryPath)),
      jobs_(std::make_unique<JobSystem>(options.workerCount)) {
  library_->Initialize(StandardResolver());
}

int ProcessorLevel() { return CpuFeatureLevel(DetectCpuRegisters()); }

bool ProcessorHasAvx2Build() { return ProcessorLevel() >= kAvx2Level; }

Build ChosenBuild() { return ChoosesAvx2Build() ? Build::Avx2 : Build::Sse2; }

bool BaselineForced() { return rerez::BaselineForced(); }

}  // namespace rerez::host
