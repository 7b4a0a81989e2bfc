// build_option.cpp: the --build option and its check against the processor.
#include "tools/rerez/common/build_option.h"

#include "tools/rerez/common/tool_error.h"

namespace rerez::tool {

// Ties the --build option to `name` and later turns that text into a host::Build. The parser
// writes to `name` when it runs, so this object must outlive parsing, and Get() belongs after it.
void BuildOption::Add(CLI::App* command) {
  command->add_option("--build", name, "Kernels to call: dispatch (the build chosen at start-up), sse2 or avx2")
      ->check(CLI::IsMember({"dispatch", "sse2", "avx2"}))
      ->capture_default_str();
}

host::Build BuildOption::Get() const {
  if (name == "sse2") return host::Build::Sse2;
  if (name != "avx2") return host::Build::Dispatch;
  if (!host::ProcessorHasAvx2Build()) throw UsageError("--build avx2: this processor does not run the AVX2 build");
  return host::Build::Avx2;
}

}  // namespace rerez::tool
