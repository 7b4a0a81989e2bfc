// exported_symbols_test.cpp: the library exports exactly its entries, kernels, binders, static
// initialisers, service slots and rerez.initialize; kernel objects define nothing outside their
// build's namespace.
#include <algorithm>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "tests/support/rerez_test.h"
#include "tests/support/tool_output.h"

namespace rerez::test {
namespace {

std::set<std::string> ExpectedExports() {
  std::set<std::string> names = {REREZ_INITIALIZE_SYMBOL};
  for (const host::EntryInfo& entry : host::kEntries) {
    const std::string id = entry.id;
    names.insert(id);
    for (const char* suffix : {REREZ_SUFFIX_SSE2, REREZ_SUFFIX_AVX2}) {
      names.insert(id + suffix);
      names.insert("rerez.initialize.externals." + id + suffix);
      names.insert("rerez.initialize.statics." + id + suffix);
    }
  }
  for (const char* service : host::kServiceNames) names.insert(std::string(service) + "_Ptr");
  return names;
}

// the third column of `nm` lines ("address type name"), for symbols of the given types
std::set<std::string> Symbols(const std::string& nmCommand, const std::string& types) {
  std::set<std::string> names;
  for (const std::string& line : CommandLines(nmCommand)) {
    std::istringstream fields(line);
    std::string address, type, name;
    if (!(fields >> address >> type)) continue;
    std::getline(fields >> std::ws, name);
    if (types.find(type) != std::string::npos) names.insert(name);
  }
  return names;
}

std::string Join(const std::set<std::string>& names) {
  std::string text;
  for (const std::string& n : names) text += "\n  " + n;
  return text;
}

TEST(ExportedSymbols, AreExactlyTheEntriesKernelsBindersStaticsSlotsAndInitialize) {
  const std::set<std::string> actual =
      Symbols(std::string("nm -D --defined-only '") + REREZ_LIBRARY_PATH + "'", "TtDdBbRrWwVvu");
  const std::set<std::string> expected = ExpectedExports();
  EXPECT_EQ(expected.size(), 1u + 35u * 7u + 12u);
  std::set<std::string> missing, extra;
  std::set_difference(expected.begin(), expected.end(), actual.begin(), actual.end(),
                      std::inserter(missing, missing.end()));
  std::set_difference(actual.begin(), actual.end(), expected.begin(), expected.end(),
                      std::inserter(extra, extra.end()));
  EXPECT_TRUE(missing.empty()) << "not exported:" << Join(missing);
  EXPECT_TRUE(extra.empty()) << "exported but not part of the interface:" << Join(extra);
}

class KernelObjects : public ::testing::TestWithParam<const char*> {};

TEST_P(KernelObjects, DefineNothingOutsideTheirBuildsNamespace) {
  const std::string build = GetParam();
  const std::string suffix = build == "avx2" ? REREZ_SUFFIX_AVX2 : REREZ_SUFFIX_SSE2;
  std::ifstream list(std::string(REREZ_KERNEL_OBJECT_LISTS) + "/kernel_objects_" + build + ".txt");
  ASSERT_TRUE(list) << "no object list for " << build;
  std::string object;
  int objects = 0;
  while (std::getline(list, object)) {
    if (object.empty()) continue;
    ++objects;
    // global and weak definitions: templates and inline helpers that escaped the namespace show
    // up here as weak symbols the linker could merge across builds. A name in the namespace is
    // mangled as a nested name starting with it (after the marks of a local static, guard
    // variable or vtable, and the qualifiers of a member function).
    const std::regex inNamespace("^_Z[A-Z]*N[rVKO]*5rerez4" + build);
    for (std::string name : Symbols("nm --defined-only '" + object + "'", "TDBRWVu")) {
      // objects of a link-time-optimised build name the exported kernels as their asm labels spell
      // them, quotes included
      if (name.size() > 2 && name.front() == '"' && name.back() == '"') name = name.substr(1, name.size() - 2);
      const bool exported = name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
      EXPECT_TRUE(std::regex_search(name, inNamespace) || exported)
          << object << " defines '" << name << "' outside rerez::" << build << "::";
    }
  }
  EXPECT_GT(objects, 0);
}

INSTANTIATE_TEST_SUITE_P(Builds, KernelObjects, ::testing::Values("sse2", "avx2"));

}  // namespace
}  // namespace rerez::test
