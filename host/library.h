// library.h: loading librerez and finding its symbols, as the engine does.
#pragma once

#include <string>

#include "host/entries.h"

namespace rerez::host {

class Library {
 public:
  // dlopen with every symbol bound now; a library that cannot be loaded is a HostError naming it
  explicit Library(std::string path);
  ~Library();
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;

  const std::string& path() const { return path_; }

  // the address of an exported symbol; a missing one is a HostError naming it and the library
  void* Symbol(const std::string& name) const;
  // null where the library has no such symbol
  void* FindSymbol(const std::string& name) const;

  template <class Fn>
  Fn Function(const std::string& name) const {
    return reinterpret_cast<Fn>(Symbol(name));
  }

  // entries::X::Fn of the entry or of one build's kernel
  template <class Entry>
  typename Entry::Fn EntryFn(Build build) const {
    return Function<typename Entry::Fn>(EntrySymbol(Entry::id, build));
  }

  // calls "rerez.initialize" with the resolver
  void Initialize(HostServiceResolver resolver) const;

 private:
  std::string path_;
  void* handle_ = nullptr;
};

}  // namespace rerez::host
