// build_entries.cpp: this build's exported job kernels, binders and static initialisers, and its
// part of initialisation, all expanded from the entry table.
#include "frame/kernels.h"
#include "frame/service_slots.h"

namespace rerez::REREZ_BUILD_NS {

// "<id>_<build>" for job entries: the entry's own symbol, forwarding to the shared kernel
#define REREZ_EXPORT_JOB(number, id, Name, Kernel, kind, services)                                    \
  REREZ_EXPORT void Name##Entry##number(void* jobData, void* additionalData, void* patchData, void* ranges, \
                                        int32_t jobIndex) __asm__(REREZ_ASM_LABEL(id REREZ_BUILD_SUFFIX));    \
  void Name##Entry##number(void* jobData, void* additionalData, void* patchData, void* ranges,              \
                           int32_t jobIndex) {                                                             \
    Kernel(jobData, additionalData, patchData, ranges, jobIndex);                                          \
  }
#define REREZ_NO_EXPORT(...)
REREZ_ENTRIES(REREZ_EXPORT_JOB, REREZ_NO_EXPORT)
#undef REREZ_EXPORT_JOB

// "rerez.initialize.externals.<id>_<build>": looks up the entry's services in its set's order and
// stores each answer, uninspected, in the shared slot (a service used by several entries is looked
// up again by each of them)
#define REREZ_BIND_SERVICE(Service) rerezSlot##Service = resolver(kServiceName##Service);
#define REREZ_DEFINE_BINDER(number, id, services)                                                  \
  REREZ_EXPORT void Binder##number(HostServiceResolver resolver)                                   \
      __asm__(REREZ_ASM_LABEL("rerez.initialize.externals." id REREZ_BUILD_SUFFIX));                \
  void Binder##number(HostServiceResolver resolver) { REREZ_SERVICES_##services(REREZ_BIND_SERVICE) }
#define REREZ_BINDER_JOB(number, id, Name, Kernel, kind, services) REREZ_DEFINE_BINDER(number, id, services)
#define REREZ_BINDER_FN(number, id, Kernel, services, Result, params) REREZ_DEFINE_BINDER(number, id, services)

#define REREZ_SERVICE_NAME(Service, lookupName) constexpr const char kServiceName##Service[] = lookupName;
REREZ_SERVICES(REREZ_SERVICE_NAME)
#undef REREZ_SERVICE_NAME

REREZ_ENTRIES(REREZ_BINDER_JOB, REREZ_BINDER_FN)

// "rerez.initialize.statics.<id>_<build>": the kernels have no statics to set up
#define REREZ_DEFINE_STATICS(number, id)                                                         \
  REREZ_EXPORT void Statics##number() __asm__(REREZ_ASM_LABEL("rerez.initialize.statics." id REREZ_BUILD_SUFFIX)); \
  void Statics##number() {}
#define REREZ_STATICS_JOB(number, id, Name, Kernel, kind, services) REREZ_DEFINE_STATICS(number, id)
#define REREZ_STATICS_FN(number, id, Kernel, services, Result, params) REREZ_DEFINE_STATICS(number, id)
REREZ_ENTRIES(REREZ_STATICS_JOB, REREZ_STATICS_FN)

void InitializeBuild(HostServiceResolver resolver, void** entryTable) {
#define REREZ_CALL_BINDER_JOB(number, id, Name, Kernel, kind, services) Binder##number(resolver);
#define REREZ_CALL_BINDER_FN(number, id, Kernel, services, Result, params) Binder##number(resolver);
  REREZ_ENTRIES(REREZ_CALL_BINDER_JOB, REREZ_CALL_BINDER_FN)

#define REREZ_CALL_STATICS_JOB(number, id, Name, Kernel, kind, services) Statics##number();
#define REREZ_CALL_STATICS_FN(number, id, Kernel, services, Result, params) Statics##number();
  REREZ_ENTRIES(REREZ_CALL_STATICS_JOB, REREZ_CALL_STATICS_FN)

#define REREZ_STORE_JOB(number, id, Name, Kernel, kind, services) \
  entryTable[number - 1] = reinterpret_cast<void*>(&Name##Entry##number);
#define REREZ_STORE_FN(number, id, Kernel, services, Result, params) \
  entryTable[number - 1] = reinterpret_cast<void*>(static_cast<Result(*) params>(&Kernel));
  REREZ_ENTRIES(REREZ_STORE_JOB, REREZ_STORE_FN)
}

}  // namespace rerez::REREZ_BUILD_NS
