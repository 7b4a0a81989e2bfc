// vmc_sender.h: a frame's values as the blend shapes of the VMC protocol, the OSC that avatar
// apps receive from motion trackers: per frame one bundle of a /VMC/Ext/Blend/Val (the shape's
// name, its value) per shape, then /VMC/Ext/Blend/Apply.
#pragma once

#include <string>
#include <vector>

#include "tools/rerez/sound/osc_link.h"

namespace rerez::tool {

struct VmcOptions {
  std::string target;       // HOST:PORT ([IPv6]:PORT)
  std::string names = "vrm0";  // vrm0, vrm1 or profile
};

// the choices of --vmc-names
const std::vector<std::string>& VmcNamings();

class VmcSender {
 public:
  // Names the shapes (under vrm0 and vrm1 the vowels A I U E O by the avatar formats' mouth
  // presets, the phonemes without one left out; a UsageError when none maps) and resolves the
  // host once (a ToolError when it does not resolve).
  VmcSender(const VmcOptions& options, const std::vector<std::string>& phonemes);

  // The values of the phonemes that have a shape, then Apply (the volume drives no shape).
  void Send(const std::vector<float>& values);

 private:
  std::vector<std::string> shapeOf_;  // each phoneme's shape, empty for none
  OscLink link_;
  std::vector<OscMessage> messages_;
};

}  // namespace rerez::tool
