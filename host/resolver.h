// resolver.h: the host's answer to rerez.initialize's service lookups.
#pragma once

#include <string>
#include <vector>

#include "rerez/rerez.h"

namespace rerez::host {

// The address of the named host service. An unknown name is a HostError naming it, thrown to the
// caller of rerez.initialize.
void* ResolveService(const char* serviceName);

// The resolver to hand to rerez.initialize.
HostServiceResolver StandardResolver();

// Records every lookup made while it lives (tests count them and check their order).
class LookupRecorder {
 public:
  LookupRecorder();
  ~LookupRecorder();
  LookupRecorder(const LookupRecorder&) = delete;
  LookupRecorder& operator=(const LookupRecorder&) = delete;
  const std::vector<std::string>& names() const { return names_; }
  void Record(std::string name) { names_.push_back(std::move(name)); }

 private:
  std::vector<std::string> names_;
};

}  // namespace rerez::host
