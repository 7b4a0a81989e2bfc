// entries.h: the library's entries as the host sees them, typed, from the library's entry table.
#pragma once

#include <array>
#include <string>

#include "rerez/rerez_loader.h"

namespace rerez::host {

// which kernel a call reaches: the exported entry (the build chosen at initialisation) or one
// build's kernel directly
enum class Build { Dispatch, Sse2, Avx2 };

const char* BuildName(Build build);

// "<id>", "<id>_x64_sse2" or "<id>_avx2"
std::string EntrySymbol(const char* id, Build build);

struct EntryInfo {
  int number;
  const char* id;
  const char* name;
  char kind;  // 'A', 'B', 'C' or 'D'
  const char* serviceSet;
};

#define REREZ_HOST_ENTRY_JOB(number, id, Name, Kernel, kind, services) EntryInfo{number, id, #Name, #kind[0], #services},
#define REREZ_HOST_ENTRY_FN(number, id, Kernel, services, Result, params) EntryInfo{number, id, #Kernel, 'D', #services},
inline constexpr std::array<EntryInfo, REREZ_ENTRY_COUNT> kEntries = {
    {REREZ_ENTRIES(REREZ_HOST_ENTRY_JOB, REREZ_HOST_ENTRY_FN)}};
#undef REREZ_HOST_ENTRY_JOB
#undef REREZ_HOST_ENTRY_FN

#define REREZ_HOST_SERVICE_NAME(Service, lookupName) lookupName,
inline constexpr std::array<const char*, REREZ_SERVICE_COUNT> kServiceNames = {
    {REREZ_SERVICES(REREZ_HOST_SERVICE_NAME)}};
#undef REREZ_HOST_SERVICE_NAME

// One type per entry: entries::RootMeanSquare::Fn is the function's signature, ::id its identifier,
// ::In(library) the entry in a library the loader header loaded.
namespace entries {
#define REREZ_HOST_TYPED_JOB(number_, id_, Name, Kernel, kind, services)          \
  struct Name {                                                                   \
    static constexpr int number = number_;                                        \
    static constexpr const char* id = id_;                                        \
    using Fn = rerez_JobKernel;                                                   \
    static Fn In(const rerez_Library& library) { return library.Run##Name; }      \
  };
#define REREZ_HOST_TYPED_FN(number_, id_, Kernel, services, Result, params)        \
  struct Kernel {                                                                 \
    static constexpr int number = number_;                                        \
    static constexpr const char* id = id_;                                        \
    using Fn = Result(*) params;                                                  \
    static Fn In(const rerez_Library& library) { return library.Kernel; }         \
  };
REREZ_ENTRIES(REREZ_HOST_TYPED_JOB, REREZ_HOST_TYPED_FN)
#undef REREZ_HOST_TYPED_JOB
#undef REREZ_HOST_TYPED_FN
}  // namespace entries

}  // namespace rerez::host
