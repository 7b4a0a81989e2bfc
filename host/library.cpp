// library.cpp: the loader header's rerez_Library, with errors that name the file and the symbol.
#include "host/library.h"

#include <dlfcn.h>

#include <filesystem>

#include "host/host_error.h"

namespace rerez::host {

// Wraps one loaded library for the lifetime of an object: the constructor loads it or throws, and
// the destructor unloads it, so an address obtained from a symbol lookup must not be used after
// the object is gone. A build selects the symbol name, the dispatch build using the bare id and
// the other two appending their suffix.
const char* BuildName(Build build) {
  switch (build) {
    case Build::Dispatch: return "dispatch";
    case Build::Sse2: return "sse2";
    case Build::Avx2: return "avx2";
  }
  return "?";
}

std::string EntrySymbol(const char* id, Build build) {
  switch (build) {
    case Build::Dispatch: return id;
    case Build::Sse2: return std::string(id) + REREZ_SUFFIX_SSE2;
    case Build::Avx2: return std::string(id) + REREZ_SUFFIX_AVX2;
  }
  return id;
}

Library::Library(std::string path) : path_(std::move(path)) {
  // A throw here skips the destructor, so rerez_Unload runs only after a load that succeeded.
  if (!rerez_Load(&library_, path_.c_str(), nullptr)) throw HostError(library_.error);
}

Library::~Library() { rerez_Unload(&library_); }

std::string Library::LoadedFile() const {
  Dl_info info{};
  // dladdr maps the initialiser's address back to the file containing it; without a match or a
  // file name the given path is returned unchanged.
  if (dladdr(reinterpret_cast<void*>(library_.initialize), &info) == 0 || info.dli_fname == nullptr) return path_;
  // a run path's $ORIGIN leaves "bin/../lib" in the name
  return std::filesystem::path(info.dli_fname).lexically_normal().string();
}

void* Library::FindSymbol(const std::string& name) const { return rerez_FindSymbol(&library_, name.c_str()); }

void* Library::Symbol(const std::string& name) const {
  void* address = FindSymbol(name);
  if (address == nullptr) throw HostError("symbol '" + name + "' not found in '" + path_ + "'");
  return address;
}

void Library::Initialize(HostServiceResolver resolver) const { library_.initialize(resolver); }

}  // namespace rerez::host
