// vmc_sender.cpp: the shapes' names and each frame's bundle.
#include "tools/rerez/sound/vmc_sender.h"

#include <algorithm>
#include <array>

#include "tools/rerez/common/name_list.h"
#include "tools/rerez/common/tool_error.h"

namespace rerez::tool {
namespace {

// Strings rather than literals, because OscMessage holds pointers to std::string that must stay
// valid until the link has encoded them.
const std::string kValAddress = "/VMC/Ext/Blend/Val";
const std::string kApplyAddress = "/VMC/Ext/Blend/Apply";

// a vowel's mouth preset in the avatar formats, 0.x and 1.0
struct MouthPreset {
  const char* vowel;
  const char* vrm0;
  const char* vrm1;
};
constexpr std::array<MouthPreset, 5> kMouthPresets{{
    {"A", "A", "aa"},
    {"I", "I", "ih"},
    {"U", "U", "ou"},
    {"E", "E", "ee"},
    {"O", "O", "oh"},
}};

// each phoneme's shape under the naming, empty for one without; a UsageError when none has one
std::vector<std::string> ShapeNames(const std::string& naming, const std::vector<std::string>& phonemes) {
  if (naming == "profile") return phonemes;
  std::vector<std::string> shapes(phonemes.size());
  // The match is exact: under vrm1 "A" becomes "aa", while "a" or "N" stays empty. Index i remains
  // the phoneme's own, as Send relies on.
  for (size_t i = 0; i < phonemes.size(); ++i)
    for (const MouthPreset& p : kMouthPresets)
      if (phonemes[i] == p.vowel) shapes[i] = naming == "vrm1" ? p.vrm1 : p.vrm0;
  // Also true for an empty phoneme list, which is therefore refused too.
  if (std::all_of(shapes.begin(), shapes.end(), [](const std::string& s) { return s.empty(); }))
    throw UsageError("--vmc-names " + naming + ": none of the profile's phonemes (" + JoinNames(phonemes) +
                     ") is a vowel with a mouth preset (A, I, U, E, O); --vmc-names profile sends them by their names");
  return shapes;
}

}  // namespace

const std::vector<std::string>& VmcNamings() {
  static const std::vector<std::string> namings{"vrm0", "vrm1", "profile"};
  return namings;
}

// shapeOf_ is declared before link_, so a naming error is thrown before the host is resolved.
VmcSender::VmcSender(const VmcOptions& options, const std::vector<std::string>& phonemes)
    : shapeOf_(ShapeNames(options.names, phonemes)), link_("--vmc", options.target) {}

void VmcSender::Send(const std::vector<float>& values) {
  messages_.clear();
  for (size_t i = 0; i < values.size() && i < shapeOf_.size(); ++i)
    if (!shapeOf_[i].empty()) messages_.push_back({&kValAddress, &shapeOf_[i], values[i]});
  // Added last, and even when no shape has a value, so each bundle ends with it.
  messages_.push_back({&kApplyAddress, nullptr, std::nullopt});
  link_.Send(messages_, true);
}

}  // namespace rerez::tool
