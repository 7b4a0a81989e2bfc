// host.h: the host stand-in in one object: the loaded library, initialised with the host's
// services, and the job system that runs its jobs.
#pragma once

#include <memory>
#include <string>

#include "host/entries.h"
#include "host/host_error.h"
#include "host/job_system.h"
#include "host/library.h"
#include "host/resolver.h"
#include "host/temp_allocator.h"

namespace rerez::host {

// $REREZ_LIBRARY if set, else what the program set with SetDefaultLibraryPath, else the library
// of this build tree
std::string DefaultLibraryPath();
// for a program installed beside the library (the rerez tool), which must not use the build tree's
void SetDefaultLibraryPath(std::string path);

class Host {
 public:
  struct Options {
    std::string libraryPath = DefaultLibraryPath();
    int workerCount = 1;  // 0: one per hardware thread
  };

  // loads the library and calls rerez.initialize with the standard resolver
  Host();
  explicit Host(Options options);

  Library& library() { return *library_; }
  JobSystem& jobs() { return *jobs_; }

  // entries::X::Fn of the exported entry or of one build's kernel
  template <class Entry>
  typename Entry::Fn Fn(Build build = Build::Dispatch) const {
    return library_->EntryFn<Entry>(build);
  }

 private:
  std::unique_ptr<Library> library_;
  std::unique_ptr<JobSystem> jobs_;
};

// whether this processor runs the AVX2 build (processor level 6)
bool ProcessorHasAvx2Build();
// the build the library's entries run here, by the library's own choice (the processor level and
// REREZ_FORCE_BUILD); never Dispatch
Build ChosenBuild();
// whether REREZ_FORCE_BUILD=sse2 holds the library to the SSE2 build
bool BaselineForced();
// the processor level 0 to 6 of this processor
int ProcessorLevel();

}  // namespace rerez::host
