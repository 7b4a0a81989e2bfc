// osc_sender.h: a frame's values as OSC messages, one per phoneme and one for the volume.
#pragma once

#include <string>
#include <vector>

#include "tools/rerez/sound/osc_link.h"

namespace rerez::tool {

struct OscOptions {
  std::string target;                                  // HOST:PORT ([IPv6]:PORT)
  std::string phonemeAddress = "/rerez/phoneme/{phoneme}";  // {phoneme} becomes each phoneme's name
  std::string volumeAddress = "/rerez/volume";
  bool bundle = false;                                 // a frame's messages in one bundle
};

class OscSender {
 public:
  // Checks the addresses against the phoneme names (a UsageError for a pattern that is no OSC
  // address or lacks {phoneme}, a ToolError for a name that makes none) and resolves the host
  // once (a ToolError when it does not resolve).
  OscSender(const OscOptions& options, const std::vector<std::string>& phonemes);

  // One float message per phoneme value, then one for the volume.
  void Send(const std::vector<float>& values, float volume);

 private:
  std::vector<std::string> phonemeAddresses_;
  std::string volumeAddress_;
  bool bundle_;
  OscLink link_;
  std::vector<OscMessage> messages_;
};

}  // namespace rerez::tool
