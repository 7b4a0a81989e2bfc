// entry_table.h: the 35 slots the exported entries jump through, filled by rerez.initialize.
#pragma once

#include "frame/symbols.h"
#include "rerez/rerez.h"

// The table and rerezEntryCalledBeforeInitialize are reached only from the forwarders' assembly,
// which link-time optimisation does not read: their definitions are marked used so that it keeps them.
extern "C" {
// slot n - 1 holds the chosen build's kernel of entry n; null until initialisation
REREZ_HIDDEN extern void* rerezEntryTable[REREZ_ENTRY_COUNT];

// where an entry with a null slot lands (called before initialisation, or a service it needs was
// resolved as null): one line on stderr naming it and why, then abort
[[noreturn]] REREZ_HIDDEN void rerezEntryCalledBeforeInitialize(int32_t entryNumber);
// where a raise lands when the resolver gave no rerez_abort: one line naming the exception, then abort
[[noreturn]] REREZ_HIDDEN void rerezRaiseWithoutAbort(const char* exceptionType, const char* message);
}
