// rerez_info.cpp: loads the library through the host stand-in and says what it chose.
#include <cstdio>

#include "host/host.h"

// Loads the library first, then prints one report line per fact to standard output; a
// std::exception on the way ends the run with its message on stderr and exit code 1.
int main() {
  using namespace rerez::host;
  try {
    Host host;
    const int level = ProcessorLevel();
    // Only the exact text "sse2" forces; an unset variable or another value leaves the choice to
    // the level.
    const bool forced = [] {
      const char* f = std::getenv("REREZ_FORCE_BUILD");
      return f != nullptr && std::string(f) == "sse2";
    }();
    std::printf("library:         %s\n", host.library().path().c_str());
    std::printf("processor level: %d\n", level);
    // Level 6 gives "avx2", level 5 "sse2", and level 6 when forced "sse2 (forced)".
    std::printf("chosen build:    %s%s\n", level >= 6 && !forced ? "avx2" : "sse2", forced ? " (forced)" : "");
    std::printf("NativeProbe:     %d\n", host.Fn<entries::NativeProbe>()());
    std::printf("entries:\n");
    for (const EntryInfo& e : kEntries)
      std::printf("  %2d  %s  kind %c  %s  %s\n", e.number, e.id, e.kind, e.serviceSet, e.name);
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "rerez-info: %s\n", e.what());
    return 1;
  }
}
