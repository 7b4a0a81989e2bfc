// sse2_purity_test.cpp: everything the SSE2 build can reach runs on a baseline x86-64 processor.
//
// Disassembles the library, follows direct calls and jumps from every "_x64_sse2" symbol (and from
// rerez.initialize and the entries, which run before any choice), and checks each reachable function
// for VEX or EVEX encoded instructions, ymm or zmm registers and instructions beyond SSE2, and that
// the only SLEEF functions called are the scalar and SSE2 variants.
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "tests/support/rerez_test.h"
#include "tests/support/tool_output.h"

namespace rerez::test {
namespace {

struct Function {
  std::vector<std::string> instructions;  // "mnemonic operands"
  std::set<std::string> callees;          // direct call and jump targets (other functions)
  std::set<std::string> imports;          // PLT targets
};

std::map<std::string, Function> Disassemble(const std::string& path) {
  std::map<std::string, Function> functions;
  const std::regex header(R"(^[0-9a-f]+ <(.+)>:$)");
  const std::regex instruction(R"(^\s*[0-9a-f]+:\s+(\S+)\s*(.*)$)");
  const std::regex target(R"(<([^>+]+)(\+0x[0-9a-f]+)?>)");
  Function* current = nullptr;
  std::string currentName;
  for (const std::string& line : CommandLines("objdump -d --no-show-raw-insn -M att -C '" + path + "'")) {
    std::smatch m;
    if (std::regex_match(line, m, header)) {
      currentName = m[1];
      current = &functions[currentName];
      continue;
    }
    if (current == nullptr || !std::regex_match(line, m, instruction)) continue;
    const std::string mnemonic = m[1], operands = m[2];
    current->instructions.push_back(mnemonic + " " + operands);
    const bool branch = mnemonic.rfind("call", 0) == 0 || mnemonic[0] == 'j';
    std::smatch t;
    if (branch && std::regex_search(operands, t, target)) {
      const std::string name = t[1];
      if (name.size() > 4 && name.compare(name.size() - 4, 4, "@plt") == 0) {
        current->imports.insert(name.substr(0, name.size() - 4));
      } else if (name != currentName) {
        current->callees.insert(name);
      }
    }
  }
  return functions;
}

bool EndsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// instructions beyond SSE2 that a baseline x86-64 processor may lack (tzcnt is not among them: GCC
// writes it as rep bsf, which older processors run as bsf with the same result on the non-zero
// operands __builtin_ctz is defined for)
bool BeyondSse2(const std::string& mnemonic) {
  static const std::regex beyond(
      "^(v.*|addsubp[sd]|h(add|sub)p[sd]|movddup|movs[hl]dup|lddqu|"                          // SSE3
      "pshufb|ph(add|sub)(w|d|sw)|palignr|pabs[bwd]|psign[bwd]|pmaddubsw|pmulhrsw|"            // SSSE3
      "blendv?p[sd]|pblend(w|vb)|dpp[sd]|round[ps][sd]|ptest|pmulld|pmuldq|pmin(sb|sd|uw|ud)|"  // SSE4.1
      "pmax(sb|sd|uw|ud)|pextr[bdq]|pinsr[bdq]|insertps|extractps|pmov[sz]x(bw|bd|bq|wd|wq|dq)|"
      "packusdw|pcmpeqq|movntdqa|mpsadbw|phminposuw|"
      "pcmpgtq|crc32[bwlq]?|pcmp[ei]str[im]|popcnt[wlq]?|"                                     // SSE4.2, POPCNT
      "lzcnt[wlq]?|movbe[wlq]?|andn[lq]?|bextr[lq]?|blsi[lq]?|blsmsk[lq]?|blsr[lq]?|"  // BMI
      "shlx[lq]?|sarx[lq]?|shrx[lq]?|rorx[lq]?|pdep[lq]?|pext[lq]?|mulx[lq]?|f16c)$");
  return std::regex_match(mnemonic, beyond);
}

TEST(Sse2Purity, NothingReachableFromTheSse2BuildNeedsMoreThanSse2) {
  const std::map<std::string, Function> functions = Disassemble(REREZ_LIBRARY_PATH);
  std::vector<std::string> work;
  for (const auto& [name, f] : functions) {
    if (EndsWith(name, REREZ_SUFFIX_SSE2) || name == REREZ_INITIALIZE_SYMBOL) work.push_back(name);
  }
  for (const host::EntryInfo& entry : host::kEntries) work.push_back(entry.id);
  ASSERT_EQ(work.size(), 35u * 3u + 1u + 35u) << "the sse2 kernels, binders and statics were not all found";

  std::set<std::string> reached;
  std::set<std::string> imports;
  while (!work.empty()) {
    const std::string name = work.back();
    work.pop_back();
    if (!reached.insert(name).second) continue;
    const auto found = functions.find(name);
    if (found == functions.end()) continue;
    EXPECT_EQ(name.find("rerez::avx2::"), std::string::npos) << "the sse2 build reaches " << name;
    for (const std::string& text : found->second.instructions) {
      const std::string mnemonic = text.substr(0, text.find(' '));
      EXPECT_FALSE(BeyondSse2(mnemonic)) << name << ": " << text;
      EXPECT_EQ(text.find("%ymm"), std::string::npos) << name << ": " << text;
      EXPECT_EQ(text.find("%zmm"), std::string::npos) << name << ": " << text;
    }
    for (const std::string& callee : found->second.callees) {
      // the one place that may enter the AVX2 build, after the processor check chose it
      const bool choice = name == std::string(REREZ_INITIALIZE_SYMBOL) && callee.rfind("rerez::avx2::InitializeBuild(", 0) == 0;
      if (!choice) work.push_back(callee);
    }
    imports.insert(found->second.imports.begin(), found->second.imports.end());
  }
  for (const std::string& import : imports) {
    if (import.rfind("Sleef_", 0) != 0) continue;
    EXPECT_TRUE(EndsWith(import, "sse2") || EndsWith(import, "purec")) << "the sse2 build calls " << import;
  }
}

}  // namespace
}  // namespace rerez::test
