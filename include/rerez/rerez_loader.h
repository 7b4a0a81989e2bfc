/* rerez_loader.h: loading the library into a host and calling its entries by name.
 *
 * The library's exports are named so that no compiler can spell them ("rerez.initialize", and
 * 32-digit identifiers for the entries), so a host finds them at run time. rerez_Load opens the
 * library file, finds rerez.initialize and the 35 entries, keeps them in a rerez_Library of typed
 * function pointers named for what they do, and initialises the library with the host's resolver:
 *
 *   rerez_Library rerez;
 *   if (!rerez_Load(&rerez, REREZ_LIBRARY_FILE, MyResolver)) { puts(rerez.error); return 1; }
 *   float peak = rerez.MaxAbsolute(samples, count);        direct-call functions: the kernel's name
 *   rerez.RunLipSyncJob(&job, NULL, NULL, &ranges, 0);     jobs: "Run" and the job's record
 *   rerez_Unload(&rerez);
 *
 * Header only; C99, or C++11 and later. Link with -ldl where the C library lacks dlopen. */
#ifndef REREZ_REREZ_LOADER_H
#define REREZ_REREZ_LOADER_H

#include <stdio.h>
#include <string.h>

#include "rerez/rerez.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#ifdef __cplusplus
extern "C" {
#endif

#define REREZ_LOADER_TEXT_(x) #x
#define REREZ_LOADER_TEXT(x) REREZ_LOADER_TEXT_(x)

/* The file name of this major version of the library, as the system's loader looks it up (beside
 * the program through its run path, then the system's library folders). */
#if defined(_WIN32)
#define REREZ_LIBRARY_FILE "rerez.dll"
#elif defined(__APPLE__)
#define REREZ_LIBRARY_FILE "librerez." REREZ_LOADER_TEXT(REREZ_VERSION_MAJOR) ".dylib"
#else
#define REREZ_LIBRARY_FILE "librerez.so." REREZ_LOADER_TEXT(REREZ_VERSION_MAJOR)
#endif

#define REREZ_LOADER_JOB_FIELD(number, id, Name, Kernel, kind, services) rerez_JobKernel Run##Name;
#define REREZ_LOADER_FN_FIELD(number, id, Kernel, services, Result, params) Result(*Kernel) params;

/* A loaded library. Job entries are rerez_JobKernel pointers named "Run" + the job's record
 * (RunLipSyncJob, RunIndexRebase16JobSecond for the second entry of that kernel); direct-call
 * functions carry their own signature and name (FFT, MaxAbsolute). */
typedef struct rerez_Library {
  void* handle;                                     /* null when nothing is loaded */
  void (*initialize)(HostServiceResolver resolver); /* "rerez.initialize" */
  REREZ_ENTRIES(REREZ_LOADER_JOB_FIELD, REREZ_LOADER_FN_FIELD)
  char error[512]; /* why rerez_Load failed; empty after success */
} rerez_Library;

#undef REREZ_LOADER_JOB_FIELD
#undef REREZ_LOADER_FN_FIELD

/* ---- the system's loader: dlopen here, LoadLibrary on Windows --------------------------------- */

#if defined(_WIN32)
static inline void* rerez_LoaderOpen(const char* path) { return (void*)LoadLibraryA(path); }
static inline void* rerez_LoaderSymbol(void* handle, const char* name) {
  FARPROC address = GetProcAddress((HMODULE)handle, name);
  void* result;
  memcpy(&result, &address, sizeof result);
  return result;
}
static inline void rerez_LoaderClose(void* handle) { FreeLibrary((HMODULE)handle); }
static inline void rerez_LoaderWhy(char* text, size_t size) {
  snprintf(text, size, "system error %lu", (unsigned long)GetLastError());
}
#else
/* every symbol bound now; nothing of the library's made visible to libraries loaded later */
static inline void* rerez_LoaderOpen(const char* path) { return dlopen(path, RTLD_NOW | RTLD_LOCAL); }
static inline void* rerez_LoaderSymbol(void* handle, const char* name) {
  dlerror();
  return dlsym(handle, name);
}
static inline void rerez_LoaderClose(void* handle) { dlclose(handle); }
static inline void rerez_LoaderWhy(char* text, size_t size) {
  const char* why = dlerror();
  snprintf(text, size, "%s", why != NULL ? why : "unknown error");
}
#endif

/* ---- the loader -------------------------------------------------------------------------------- */

/* the address of any exported symbol (one build's kernel, a service slot); null when it is absent */
static inline void* rerez_FindSymbol(const rerez_Library* library, const char* name) {
  return library->handle != NULL ? rerez_LoaderSymbol(library->handle, name) : NULL;
}

/* Stores the address of the named function into *field (a function pointer of the struct); 0 and
 * the reason in library->error when the library has no such symbol. */
static inline int rerez_LoaderBind(rerez_Library* library, const char* path, const char* name, void* field) {
  void* address = rerez_FindSymbol(library, name);
  if (address == NULL) {
    snprintf(library->error, sizeof library->error, "symbol '%s' not found in '%s'", name, path);
    return 0;
  }
  memcpy(field, &address, sizeof address);
  return 1;
}

static inline void rerez_Unload(rerez_Library* library) {
  if (library->handle != NULL) rerez_LoaderClose(library->handle);
  library->handle = NULL;
}

/* Loads the library at path (a file name alone is looked up as the system's loader does), finds
 * its initialiser and entries and, when resolver is not null, calls rerez.initialize with it.
 * Returns 1 on success; on failure 0, with nothing loaded and one line in library->error. */
static inline int rerez_Load(rerez_Library* library, const char* path, HostServiceResolver resolver) {
  int found = 1;
  memset(library, 0, sizeof *library);
  library->handle = rerez_LoaderOpen(path);
  if (library->handle == NULL) {
    char why[400];
    rerez_LoaderWhy(why, sizeof why);
    snprintf(library->error, sizeof library->error, "cannot load the library '%s': %s", path, why);
    return 0;
  }
  found = rerez_LoaderBind(library, path, REREZ_INITIALIZE_SYMBOL, (void*)&library->initialize);
#define REREZ_LOADER_BIND_JOB(number, id, Name, Kernel, kind, services) \
  found = found && rerez_LoaderBind(library, path, id, (void*)&library->Run##Name);
#define REREZ_LOADER_BIND_FN(number, id, Kernel, services, Result, params) \
  found = found && rerez_LoaderBind(library, path, id, (void*)&library->Kernel);
  REREZ_ENTRIES(REREZ_LOADER_BIND_JOB, REREZ_LOADER_BIND_FN)
#undef REREZ_LOADER_BIND_JOB
#undef REREZ_LOADER_BIND_FN
  if (!found) {
    rerez_Unload(library);
    return 0;
  }
  if (resolver != NULL) library->initialize(resolver);
  return 1;
}

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* REREZ_REREZ_LOADER_H */
