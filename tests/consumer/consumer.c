/* consumer.c: a host written in C against the installed headers: it loads the library through
 * rerez_loader.h, gives it an allocator, a work-stealing range and rerez_abort, and checks a few
 * entries of each calling kind. Usage: consumer [library file]; prints "ok" and exits 0.
 * Compiled as C99 and C11 with every warning an error. */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "rerez/rerez_loader.h"

static void Abort(const char* exceptionType, const char* message) {
  fprintf(stderr, "consumer: %s: %s\n", exceptionType, message);
  exit(3);
}

/* one batch with every index for job 0, nothing for the others */
static uint8_t GetWorkStealingRange(void* ranges, int32_t jobIndex, int32_t* begin, int32_t* end) {
  int32_t* given = (int32_t*)ranges; /* given[0]: the index count; given[1]: batches handed out */
  if (jobIndex != 0 || given[1] != 0) return 0;
  given[1] = 1;
  *begin = 0;
  *end = given[0];
  return 1;
}

static void* MallocTracked(int64_t size, int32_t alignment, int32_t allocatorLabel, int32_t callstacksToSkip) {
  (void)alignment, (void)allocatorLabel, (void)callstacksToSkip;
  return malloc((size_t)size);
}

static void FreeTracked(void* memory, int32_t allocatorLabel) {
  (void)allocatorLabel;
  free(memory);
}

static void* Resolve(const char* serviceName) {
  if (strcmp(serviceName, "rerez_abort") == 0) return (void*)(uintptr_t)&Abort;
  if (strstr(serviceName, "::GetWorkStealingRange") != NULL) return (void*)(uintptr_t)&GetWorkStealingRange;
  if (strstr(serviceName, "::MallocTracked") != NULL) return (void*)(uintptr_t)&MallocTracked;
  if (strstr(serviceName, "::FreeTracked") != NULL) return (void*)(uintptr_t)&FreeTracked;
  return NULL; /* no transform access: the two transform jobs report it if called */
}

static int Check(int ok, const char* what) {
  if (!ok) fprintf(stderr, "consumer: %s is wrong\n", what);
  return ok;
}

int main(int argc, char** argv) {
  const char* path = argc > 1 ? argv[1] : REREZ_LIBRARY_FILE;
  rerez_Library rerez;
  float samples[4] = {0.5f, -2.0f, 1.0f, 0.25f};
  float re[8] = {1, 0, 0, 0, 0, 0, 0, 0}, im[8] = {0};
  uint16_t source[3] = {0, 1, 65535}, destination[3] = {0};
  int32_t ranges[2] = {3, 0};
  IndexRebase16Job job;
  int ok = 1, k;

  if (!rerez_Load(&rerez, path, &Resolve)) {
    fprintf(stderr, "consumer: %s\n", rerez.error);
    return 1;
  }
  ok &= Check(rerez.NativeProbe() == 1, "NativeProbe");
  ok &= Check(rerez.MaxAbsolute(samples, 4) == 2.0f, "MaxAbsolute");
  rerez.FFT(re, im, 8); /* an impulse: every bin 1 */
  for (k = 0; k < 8; ++k) ok &= Check(re[k] > 0.999f && re[k] < 1.001f, "FFT");

  memset(&job, 0, sizeof job);
  job.baseVertex = 2;
  job.source.base = source;
  job.source.stride = (int32_t)sizeof source[0];
  job.source.length = 3;
  job.destination.base = destination;
  job.destination.stride = (int32_t)sizeof destination[0];
  job.destination.length = 3;
  rerez.RunIndexRebase16Job(&job, NULL, NULL, ranges, 0);
  ok &= Check(destination[0] == 2 && destination[1] == 3 && destination[2] == 1, "IndexRebase16Job");

  rerez_Unload(&rerez);
  if (!ok) return 1;
  printf("ok %s\n", REREZ_VERSION_STRING);
  return 0;
}
