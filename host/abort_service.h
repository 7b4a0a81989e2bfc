// abort_service.h: rerez_abort, which raises the library's exception in the host.
#pragma once

namespace rerez::host {

// Throws HostException(type, message). The library's frames carry unwind tables and hold nothing
// with a destructor on a path that may raise, so the exception unwinds straight out of the kernel
// to whoever scheduled it; it never returns to the kernel.
[[noreturn]] void AbortService(const char* exceptionType, const char* message);

}  // namespace rerez::host
