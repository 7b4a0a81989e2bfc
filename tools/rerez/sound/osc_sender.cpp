// osc_sender.cpp: the phonemes' addresses and the messages of each frame.
#include "tools/rerez/sound/osc_sender.h"

#include <algorithm>

#include "tools/rerez/common/tool_error.h"

namespace rerez::tool {
namespace {

// the phonemes' addresses from the pattern, checked before the host is resolved
std::vector<std::string> PhonemeAddresses(const OscOptions& options, const std::vector<std::string>& phonemes) {
  const std::string placeholder = "{phoneme}";
  const size_t at = options.phonemeAddress.find(placeholder);
  if (at == std::string::npos)
    throw UsageError("--osc-phoneme-address '" + options.phonemeAddress + "': must hold {phoneme}");
  // the address with a phoneme's name in place of the placeholder (built by parts: GCC 12 warns
  // falsely of overlapping copies in std::string::replace here)
  auto addressOf = [&](const std::string& name) {
    return options.phonemeAddress.substr(0, at) + name + options.phonemeAddress.substr(at + placeholder.size());
  };
  if (!IsOscAddress(addressOf("A")))
    throw UsageError("--osc-phoneme-address '" + options.phonemeAddress +
                     "': not an OSC address ('/' first, printable ASCII without spaces or #*,?[]{})");
  if (!IsOscAddress(options.volumeAddress))
    throw UsageError("--osc-volume-address '" + options.volumeAddress +
                     "': not an OSC address ('/' first, printable ASCII without spaces or #*,?[]{})");
  std::vector<std::string> addresses;
  for (const std::string& name : phonemes) {
    const std::string address = addressOf(name);
    if (!IsOscAddress(address))
      throw ToolError("the phoneme '" + name + "' makes no OSC address: '" + address + "' (rename it in the profile)");
    addresses.push_back(address);
  }
  return addresses;
}

}  // namespace

OscSender::OscSender(const OscOptions& options, const std::vector<std::string>& phonemes)
    : phonemeAddresses_(PhonemeAddresses(options, phonemes)), volumeAddress_(options.volumeAddress),
      bundle_(options.bundle), link_("--osc", options.target) {}

void OscSender::Send(const std::vector<float>& values, float volume) {
  messages_.clear();
  const size_t count = std::min(values.size(), phonemeAddresses_.size());
  for (size_t i = 0; i < count; ++i) messages_.push_back({&phonemeAddresses_[i], nullptr, values[i]});
  messages_.push_back({&volumeAddress_, nullptr, volume});
  link_.Send(messages_, bundle_);
}

}  // namespace rerez::tool
