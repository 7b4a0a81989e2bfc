// build.h: which of the two builds this translation unit belongs to.
//
// Every kernel source is compiled twice, with REREZ_BUILD_NS set to sse2 or avx2 and the matching
// target flags. All kernel code, inline helpers and templates included, lives in
// rerez::REREZ_BUILD_NS, so the linker can never merge an AVX2 copy into the SSE2 build.
#pragma once

#include "frame/symbols.h"

#if !defined(REREZ_BUILD_NS)
#error "kernel sources are compiled once per build with REREZ_BUILD_NS set (sse2 or avx2)"
#endif

#define REREZ_BUILD_sse2 1
#define REREZ_BUILD_avx2 2
#define REREZ_BUILD_ID_(ns) REREZ_BUILD_##ns
#define REREZ_BUILD_ID(ns) REREZ_BUILD_ID_(ns)

#if REREZ_BUILD_ID(REREZ_BUILD_NS) == REREZ_BUILD_avx2
#define REREZ_BUILD_AVX2 1
#define REREZ_BUILD_SUFFIX "_avx2"
#if !defined(__AVX2__) || !defined(__FMA__) || !defined(__F16C__)
#error "the avx2 build needs -mavx2 -mfma -mf16c"
#endif
#elif REREZ_BUILD_ID(REREZ_BUILD_NS) == REREZ_BUILD_sse2
#define REREZ_BUILD_AVX2 0
#define REREZ_BUILD_SUFFIX "_x64_sse2"
#if defined(__AVX__) || defined(__SSE3__)
#error "the sse2 build must be compiled for baseline x86-64"
#endif
#else
#error "REREZ_BUILD_NS must be sse2 or avx2"
#endif
