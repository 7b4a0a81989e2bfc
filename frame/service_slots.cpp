// service_slots.cpp: storage of the 12 host service slots, null until rerez.initialize.
#include "frame/service_slots.h"

#define REREZ_DEFINE_SERVICE_SLOT(Service, lookupName) void* rerezSlot##Service = nullptr;
REREZ_SERVICES(REREZ_DEFINE_SERVICE_SLOT)
#undef REREZ_DEFINE_SERVICE_SLOT
