// symbols.h: spelling of exported names that are not C identifiers (dots, colons, leading digits).
#pragma once

// Names are given to the assembler quoted, so "rerez.initialize" and
// "Unity.Jobs.LowLevel.Unsafe.JobsUtility::GetWorkStealingRange_Ptr" are legal symbols.
// Mach-O wants the C prefix underscore, which an asm label bypasses, so we add it ourselves.
#if defined(__APPLE__)
#define REREZ_ASM_PREFIX "_"
#else
#define REREZ_ASM_PREFIX ""
#endif

#define REREZ_ASM_NAME(name) "\"" REREZ_ASM_PREFIX name "\""
// noclone: a clone would be named after the quoted name with a suffix, which the assembler rejects
#define REREZ_EXPORT __attribute__((visibility("default"), noclone))
#define REREZ_EXPORT_DATA __attribute__((visibility("default")))
#define REREZ_HIDDEN __attribute__((visibility("hidden")))
