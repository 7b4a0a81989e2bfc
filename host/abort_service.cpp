// abort_service.cpp: rerez_abort.
#include "host/abort_service.h"

#include "host/host_error.h"

namespace rerez::host {

// Copies both texts into a thrown exception, so the caller's pointers may die.
void AbortService(const char* exceptionType, const char* message) {
  // Null becomes "", since std::string must not be built from null.
  throw HostException(exceptionType ? exceptionType : "", message ? message : "");
}

}  // namespace rerez::host
