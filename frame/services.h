// services.h: typed access to the host services from kernel code.
#pragma once

#include "frame/build.h"
#include "frame/entry_table.h"
#include "frame/service_slots.h"

namespace rerez::REREZ_BUILD_NS {

// a slot holds an untyped address as the resolver gave it; call sites know the signature
template <class Fn>
inline Fn ServiceAs(void* slot) {
  return reinterpret_cast<Fn>(slot);
}

inline rerez_GetWorkStealingRangeFn GetWorkStealingRange() {
  return ServiceAs<rerez_GetWorkStealingRangeFn>(rerezSlotGetWorkStealingRange);
}
inline rerez_MallocTrackedFn MallocTracked() { return ServiceAs<rerez_MallocTrackedFn>(rerezSlotMallocTracked); }
inline rerez_FreeTrackedFn FreeTracked() { return ServiceAs<rerez_FreeTrackedFn>(rerezSlotFreeTracked); }
inline rerez_GetSortedToUserIndexFn GetSortedToUserIndex() {
  return ServiceAs<rerez_GetSortedToUserIndexFn>(rerezSlotGetSortedToUserIndex);
}
inline rerez_GetSortedTransformAccessFn GetSortedTransformAccess() {
  return ServiceAs<rerez_GetSortedTransformAccessFn>(rerezSlotGetSortedTransformAccess);
}
inline rerez_GetQuaternionFn GetRotation() { return ServiceAs<rerez_GetQuaternionFn>(rerezSlotGetRotation); }
inline rerez_GetFloat3Fn GetLocalPosition() { return ServiceAs<rerez_GetFloat3Fn>(rerezSlotGetLocalPosition); }
inline rerez_GetQuaternionFn GetLocalRotation() { return ServiceAs<rerez_GetQuaternionFn>(rerezSlotGetLocalRotation); }
inline rerez_GetFloat3Fn GetLocalScale() { return ServiceAs<rerez_GetFloat3Fn>(rerezSlotGetLocalScale); }
inline rerez_GetMatrixFn GetLocalToWorldMatrix() {
  return ServiceAs<rerez_GetMatrixFn>(rerezSlotGetLocalToWorldMatrix);
}
inline rerez_SetRotationFn SetRotation() { return ServiceAs<rerez_SetRotationFn>(rerezSlotSetRotation); }

// Raises an exception in the host. The host's rerez_abort never returns: it leaves the kernel by
// unwinding or a long jump, so nothing on a path that may raise holds an object with a destructor.
[[noreturn]] inline void Raise(const char* exceptionType, const char* message) {
  if (rerezSlotAbort == nullptr) rerezRaiseWithoutAbort(exceptionType, message);
  ServiceAs<rerez_AbortFn>(rerezSlotAbort)(exceptionType, message);
  __builtin_trap();  // a host whose abort returns has broken its contract
}

}  // namespace rerez::REREZ_BUILD_NS
