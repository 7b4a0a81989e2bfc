// probe_log.h: what the job-kind probes record (shared by the seam and the frame tests).
#pragma once

#include <stdint.h>

#include "rerez/rerez.h"

inline constexpr int32_t kProbeCapacity = 4096;

struct ProbeEntry {
  int32_t jobIndex;
  int32_t index;          // kind B: the body's index; kind C: the user index
  TransformAccess access; // kind C: the access record the body received
  const void* accessAddress;
};

struct ProbeLog {
  int32_t count = 0;
  int32_t batches = 0;
  ProbeEntry entries[kProbeCapacity];
};
