// seam.h: test-only exports of internal functions, compiled into librerez_testing only.
//
// REREZ_SEAM("LowPassFilter") names a function "rerez.seam.LowPassFilter_<build>"; tests call it
// through rerez::test::Seam<Fn>("LowPassFilter", build).
#pragma once

#include "frame/build.h"

#define REREZ_SEAM(name) __asm__(REREZ_ASM_LABEL("rerez.seam." name REREZ_BUILD_SUFFIX)) REREZ_EXPORT
