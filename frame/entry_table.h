// entry_table.h: the 35 slots the exported entries jump through, filled by rerez.initialize.
#pragma once

#include "frame/symbols.h"
#include "rerez/rerez.h"

extern "C" {
// slot n - 1 holds the chosen build's kernel of entry n; null until initialisation
REREZ_HIDDEN extern void* rerezEntryTable[REREZ_ENTRY_COUNT];

// where an entry called before initialisation lands: one line on stderr naming it, then abort
[[noreturn]] REREZ_HIDDEN void rerezEntryCalledBeforeInitialize(int32_t entryNumber);
}
