// library.cpp: dlopen/dlsym with errors that name the file and the symbol.
#include "host/library.h"

#include <dlfcn.h>

#include "host/host_error.h"

namespace rerez::host {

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
  handle_ = dlopen(path_.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle_ == nullptr) {
    const char* why = dlerror();
    throw HostError("cannot load the library '" + path_ + "': " + (why ? why : "unknown error"));
  }
}

Library::~Library() {
  if (handle_ != nullptr) dlclose(handle_);
}

void* Library::FindSymbol(const std::string& name) const {
  dlerror();
  return dlsym(handle_, name.c_str());
}

void* Library::Symbol(const std::string& name) const {
  void* address = FindSymbol(name);
  if (address == nullptr) throw HostError("symbol '" + name + "' not found in '" + path_ + "'");
  return address;
}

void Library::Initialize(HostServiceResolver resolver) const {
  Function<void (*)(HostServiceResolver)>(REREZ_INITIALIZE_SYMBOL)(resolver);
}

}  // namespace rerez::host
