// initialize.cpp: rerez.initialize, the processor record and the entry table.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "frame/cpu_level.h"
#include "frame/entry_table.h"
#include "frame/service_slots.h"

namespace rerez {
namespace sse2 {
void InitializeBuild(HostServiceResolver resolver, void** entryTable);
}
namespace avx2 {
void InitializeBuild(HostServiceResolver resolver, void** entryTable);
}

namespace {

// The processor record: detected on the first initialisation and kept for the life of the process.
// The host initialises on one thread before any entry runs, so no lock is needed.
struct ProcessorRecord {
  bool detected = false;
  int level = 0;
  bool avx2Build = false;
};
ProcessorRecord gProcessor;

const ProcessorRecord& Processor() {
  if (!gProcessor.detected) {
    gProcessor.level = CpuFeatureLevel(DetectCpuRegisters());
    gProcessor.avx2Build = ChoosesAvx2Build();
    gProcessor.detected = true;
  }
  return gProcessor;
}

#define REREZ_ENTRY_LABEL_JOB(number, id, Name, Kernel, kind, services) id " (" #Name ")",
#define REREZ_ENTRY_LABEL_FN(number, id, Kernel, services, Result, params) id " (" #Kernel ")",
constexpr const char* kEntryLabels[REREZ_ENTRY_COUNT] = {
    REREZ_ENTRIES(REREZ_ENTRY_LABEL_JOB, REREZ_ENTRY_LABEL_FN)};

#define REREZ_LOOKUP_NAME(Service, lookupName) constexpr const char kLookupName##Service[] = lookupName;
REREZ_SERVICES(REREZ_LOOKUP_NAME)
#undef REREZ_LOOKUP_NAME

// Per entry, the first service it calls that the resolver answered with null; such an entry's
// slot stays null, so its first call lands in rerezEntryCalledBeforeInitialize, which names the
// service instead of jumping to address 0. rerez_abort is not among them: a raise without it is
// reported by rerezRaiseWithoutAbort, and the entries that never raise work without it.
const char* gMissingService[REREZ_ENTRY_COUNT] = {};

void UnbindIfMissing(int number, const char* missing) {
  gMissingService[number - 1] = missing;
  if (missing != nullptr) rerezEntryTable[number - 1] = nullptr;
}

// after the binders: every entry whose set holds a null service (rerez_abort aside) is unbound
#define REREZ_FIRST_MISSING(Service)                                                                 \
  if (missing == nullptr && &rerezSlot##Service != &rerezSlotAbort && rerezSlot##Service == nullptr) \
    missing = kLookupName##Service;
#define REREZ_UNBIND_JOB(number, id, Name, Kernel, kind, services) \
  {                                                                \
    const char* missing = nullptr;                                 \
    REREZ_SERVICES_##services(REREZ_FIRST_MISSING)                 \
    UnbindIfMissing(number, missing);                              \
  }
#define REREZ_UNBIND_FN(number, id, Kernel, services, Result, params) REREZ_UNBIND_JOB(number, id, Kernel, Kernel, D, services)
void UnbindEntriesWithNullServices() { REREZ_ENTRIES(REREZ_UNBIND_JOB, REREZ_UNBIND_FN) }

}  // namespace
}  // namespace rerez

__attribute__((used)) void* rerezEntryTable[REREZ_ENTRY_COUNT] = {};

__attribute__((used)) void rerezEntryCalledBeforeInitialize(int32_t entryNumber) {
  const char* missing = rerez::gMissingService[entryNumber - 1];
  if (missing != nullptr)
    fprintf(stderr, "rerez: entry %s needs the host service %s, for which the resolver returned null\n",
            rerez::kEntryLabels[entryNumber - 1], missing);
  else
    fprintf(stderr, "rerez: entry %s was called before rerez.initialize; the host must initialise the library first\n",
            rerez::kEntryLabels[entryNumber - 1]);
  abort();
}

void rerezRaiseWithoutAbort(const char* exceptionType, const char* message) {
  fprintf(stderr, "rerez: %s: %s (raised with no rerez_abort: the resolver returned null for it)\n",
          exceptionType, message);
  abort();
}

extern "C" REREZ_EXPORT void RerezInitialize(HostServiceResolver resolver) __asm__(REREZ_ASM_LABEL("rerez.initialize"));

// A second call repeats the binding with the new resolver; detection and the choice stay.
void RerezInitialize(HostServiceResolver resolver) {
  if (rerez::Processor().avx2Build) {
    rerez::avx2::InitializeBuild(resolver, rerezEntryTable);
  } else {
    rerez::sse2::InitializeBuild(resolver, rerezEntryTable);
  }
  rerez::UnbindEntriesWithNullServices();
}
