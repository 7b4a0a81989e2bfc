// service_slots.h: the host service table, one exported slot per service, named "<lookup name>_Ptr".
//
// Binders store the resolver's answers here at initialisation; afterwards the slots are only read.
// Both builds share the one table (it is data, not code).
#pragma once

#include "frame/symbols.h"
#include "rerez/rerez.h"

#define REREZ_DECLARE_SERVICE_SLOT(Service, lookupName) \
  extern "C" REREZ_EXPORT_DATA void* rerezSlot##Service __asm__(REREZ_ASM_LABEL(lookupName "_Ptr"));
REREZ_SERVICES(REREZ_DECLARE_SERVICE_SLOT)
#undef REREZ_DECLARE_SERVICE_SLOT
