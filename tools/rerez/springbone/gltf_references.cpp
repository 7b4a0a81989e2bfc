// gltf_references.cpp: each reference checked only where the importer was seen to crash on it.
#include "tools/rerez/springbone/gltf_references.h"

#include "tools/rerez/common/tool_error.h"
#include "tools/rerez/springbone/importer_json.h"

namespace rerez::tool {
namespace {

using nlohmann::json;

// The importer gives a channel that samples but names no node to move the node it read last:
// another node moves. In a file that leads it to no node at all (its scene names none, and no other
// channel does) there is none, and it follows a null pointer.
void CheckChannels(const json& doc, const std::string& prefix) {
  const auto animations = doc.find("animations");
  if (animations == doc.end() || !animations->is_array()) return;
  for (size_t a = 0; a < animations->size(); ++a) {
    const json& animation = (*animations)[a];
    if (!animation.is_object() || !animation.contains("channels") || !animation["channels"].is_array()) continue;
    const json& channels = animation["channels"];
    for (size_t c = 0; c < channels.size(); ++c) {
      const json& channel = channels[c];
      if (!channel.is_object() || !channel.contains("sampler")) continue;
      const auto target = channel.find("target");
      if (target == channel.end() || (target->is_object() && !target->contains("node")))
        throw ToolError(prefix + "channel " + std::to_string(c) + " of animation " + std::to_string(a) +
                        " names no node to move");
    }
  }
}

}  // namespace

void CheckGltfReferences(const std::string& path, std::string_view text) {
  const std::string prefix = path + ": cannot import the model: ";
  std::string why;
  const std::optional<json> doc = ParseLikeImporter(text, &why);
  if (!doc) throw ToolError(prefix + "its glTF JSON does not parse: " + why);
  if (!doc->is_object()) throw ToolError(prefix + "its glTF JSON is not an object");
  CheckChannels(*doc, prefix);
}

}  // namespace rerez::tool
