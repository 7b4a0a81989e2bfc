// info_command.cpp: rerez info, the processor, the chosen build and the library's entries.
#include <cstdio>

#include "host/host.h"
#include "tools/rerez/commands.h"

namespace rerez::tool {

// Registers the info subcommand and returns it with the action that prints the report. The Host is
// created inside the action, so registering the command creates none. The action prints the
// library and build details first, then the entry table, and returns 0.
Command AddInfoCommand(CLI::App& app) {
  CLI::App* info = app.add_subcommand("info", "Processor level, chosen build, the library's entries and NativeProbe");
  return {info, [] {
            host::Host host;
            const int level = host::ProcessorLevel();
            std::printf("library:         %s\n", host.library().LoadedFile().c_str());
            std::printf("processor level: %d\n", level);
            std::printf("chosen build:    %s%s\n", host::BuildName(host::ChosenBuild()),
                        host::BaselineForced() ? " (forced)" : "");
            // Fn picks the entry by its type; the second pair of parentheses calls it.
            std::printf("NativeProbe:     %d\n", host.Fn<host::entries::NativeProbe>()());
            std::printf("entries:\n");
            for (const host::EntryInfo& e : host::kEntries)
              std::printf("  %2d  %s  kind %c  %-3s %s\n", e.number, e.id, e.kind, e.serviceSet, e.name);
            return 0;
          }};
}

}  // namespace rerez::tool
