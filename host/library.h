// library.h: loading librerez and finding its symbols, as the engine does, through the loader
// header the library ships for hosts.
#pragma once

#include <string>

#include "host/entries.h"
#include "rerez/rerez_loader.h"

namespace rerez::host {

class Library {
 public:
  // every symbol bound now, the entries found; a library that cannot be loaded or lacks an entry
  // is a HostError naming it
  explicit Library(std::string path);
  ~Library();
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;

  // the path as given, and the file the system's loader found for it
  const std::string& path() const { return path_; }
  std::string LoadedFile() const;

  // the initialiser and the 35 entries, typed
  const rerez_Library& entries() const { return library_; }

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
    if (build == Build::Dispatch) return Entry::In(library_);
    return Function<typename Entry::Fn>(EntrySymbol(Entry::id, build));
  }

  // calls "rerez.initialize" with the resolver
  void Initialize(HostServiceResolver resolver) const;

 private:
  std::string path_;
  rerez_Library library_;
};

}  // namespace rerez::host
