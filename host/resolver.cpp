// resolver.cpp: service names to host functions.
#include "host/resolver.h"

#include <array>
#include <cstring>

#include "host/abort_service.h"
#include "host/host_error.h"
#include "host/job_system.h"
#include "host/temp_allocator.h"
#include "host/transform_hierarchy.h"

namespace rerez::host {
namespace {

struct Service {
  const char* name;
  void* address;
};

template <class Fn>
void* AddressOf(Fn fn) {
  return reinterpret_cast<void*>(fn);
}

// Built on first use, not at load time: a host may be created while other files are still being
// initialised (a benchmark registering itself, say), and must not find the table empty then.
const std::array<Service, REREZ_SERVICE_COUNT>& Services() {
  // each service of the library's table by its lookup name, served by <Name>Service
#define REREZ_HOST_SERVICE(Name, lookupName) {lookupName, AddressOf(&Name##Service)},
  static const std::array<Service, REREZ_SERVICE_COUNT> services = {{REREZ_SERVICES(REREZ_HOST_SERVICE)}};
#undef REREZ_HOST_SERVICE
  return services;
}

// initialisation runs on one thread, so one recorder at a time is enough
LookupRecorder* gRecorder = nullptr;

void* Resolve(const char* serviceName) { return ResolveService(serviceName); }

}  // namespace

void* ResolveService(const char* serviceName) {
  const std::string name = serviceName ? serviceName : "(null)";
  if (gRecorder != nullptr) gRecorder->Record(name);
  for (const Service& service : Services()) {
    if (name == service.name) return service.address;
  }
  throw HostError("the library asked for an unknown host service '" + name + "'");
}

HostServiceResolver StandardResolver() { return &Resolve; }

LookupRecorder::LookupRecorder() {
  if (gRecorder != nullptr) throw HostError("only one LookupRecorder may record at a time");
  gRecorder = this;
}

LookupRecorder::~LookupRecorder() { gRecorder = nullptr; }

}  // namespace rerez::host
