// symbols.h: spelling of exported names that are not C identifiers (dots, colons, leading digits).
#pragma once

// Names written into assembly text are quoted, so "rerez.initialize" and
// "Unity.Jobs.LowLevel.Unsafe.JobsUtility::GetWorkStealingRange_Ptr" are legal symbols
// (REREZ_ASM_NAME). A declaration's asm label (REREZ_ASM_LABEL) differs by compiler: GCC copies the
// label into its assembly output as it stands, so it must carry the quotes; Clang takes the label as
// the symbol's name and quotes it itself, so quotes in the label would become part of the name.
// Mach-O wants the C prefix underscore, which an asm label bypasses, so we add it ourselves.
#if defined(__APPLE__)
#define REREZ_ASM_PREFIX "_"
#else
#define REREZ_ASM_PREFIX ""
#endif

#define REREZ_ASM_NAME(name) "\"" REREZ_ASM_PREFIX name "\""
#if defined(__clang__)
#define REREZ_ASM_LABEL(name) REREZ_ASM_PREFIX name
// Clang derives no suffixed names from an asm label's symbol
#define REREZ_EXPORT __attribute__((visibility("default")))
#else
#define REREZ_ASM_LABEL(name) REREZ_ASM_NAME(name)
// noclone: a clone would be named after the quoted name with a suffix, which the assembler rejects
#define REREZ_EXPORT __attribute__((visibility("default"), noclone))
#endif
#define REREZ_EXPORT_DATA __attribute__((visibility("default")))
#define REREZ_HIDDEN __attribute__((visibility("hidden")))
