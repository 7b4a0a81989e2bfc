// gltf_writer.cpp: nodes as glTF JSON, animation keys as a base64 data buffer.
#include "tests/tools/gltf_writer.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstring>

namespace rerez::test {
namespace {

// Turns nodes and keyframe animations into glTF 2.0 text, and wraps such text in a binary
// container. GltfText writes the nodes first, then appends the floats of each channel to one byte
// buffer, recording a view and an accessor for each array so that the samplers can refer to them
// by index. The buffer leaves either inside the text, through Base64, or through binaryChunk,
// which the caller then passes to GlbBytes together with the text.
std::string Base64(const std::vector<unsigned char>& bytes) {
  static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (size_t i = 0; i < bytes.size(); i += 3) {
    // Three bytes make one 24-bit group, missing ones counting as zero. The single byte 0x4D gives
    // n = 0x4D0000, whose digits 19 and 16 are "TQ", followed by two '='.
    const unsigned n = (unsigned{bytes[i]} << 16) | (i + 1 < bytes.size() ? unsigned{bytes[i + 1]} << 8 : 0u) |
                       (i + 2 < bytes.size() ? unsigned{bytes[i + 2]} : 0u);
    out += kDigits[(n >> 18) & 63];
    out += kDigits[(n >> 12) & 63];
    out += i + 1 < bytes.size() ? kDigits[(n >> 6) & 63] : '=';
    out += i + 2 < bytes.size() ? kDigits[n & 63] : '=';
  }
  return out;
}

}  // namespace

std::string GltfText(const std::vector<GltfNode>& nodes, const std::vector<GltfAnimation>& animations,
                     std::string* binaryChunk) {
  using nlohmann::json;
  json file = {{"asset", {{"version", "2.0"}}}, {"scene", 0}};
  json jsonNodes = json::array(), roots = json::array();
  for (size_t i = 0; i < nodes.size(); ++i) {
    const GltfNode& n = nodes[i];
    jsonNodes.push_back({{"name", n.name},
                         {"translation", {n.translation.x, n.translation.y, n.translation.z}},
                         {"rotation", {n.rotation.x, n.rotation.y, n.rotation.z, n.rotation.w}},
                         {"scale", {n.scale.x, n.scale.y, n.scale.z}}});
    // A child's index is added to its parent's JSON, so a parent must come before its children in
    // the list. The "children" key appears with the first child; a leaf has none.
    if (n.parent < 0)
      roots.push_back(i);
    else
      jsonNodes[static_cast<size_t>(n.parent)]["children"].push_back(i);
  }
  file["nodes"] = jsonNodes;
  file["scenes"] = json::array({{{"nodes", roots}}});

  std::vector<unsigned char> buffer;
  json views = json::array(), accessors = json::array(), jsonAnimations = json::array();
  // one view and accessor per float array; returns the accessor's index
  auto add = [&](const std::vector<float>& values, const char* type, bool bounds) {
    // The buffer grows by whole floats only, so each offset is a multiple of 4, the alignment glTF
    // asks of float data.
    const size_t offset = buffer.size();
    buffer.resize(offset + values.size() * sizeof(float));
    std::memcpy(buffer.data() + offset, values.data(), values.size() * sizeof(float));
    views.push_back({{"buffer", 0}, {"byteOffset", offset}, {"byteLength", values.size() * sizeof(float)}});
    // Floats per element: 12 values of type VEC3 give a count of 4 keys.
    const size_t width = std::string(type) == "SCALAR" ? 1 : std::string(type) == "VEC3" ? 3 : 4;
    json accessor = {{"bufferView", views.size() - 1}, {"componentType", 5126}, {"count", values.size() / width}, {"type", type}};
    // First and last stand for the bounds, which is right only for ascending values such as key
    // times, and needs at least one value.
    if (bounds) {
      accessor["min"] = {values.front()};
      accessor["max"] = {values.back()};
    }
    accessors.push_back(accessor);
    return accessors.size() - 1;
  };
  for (const GltfAnimation& a : animations) {
    json samplers = json::array(), channels = json::array();
    for (const GltfChannel& c : a.channels) {
      const size_t input = add(c.times, "SCALAR", true);
      const size_t output = add(c.values, c.path == "rotation" ? "VEC4" : "VEC3", false);
      samplers.push_back({{"input", input}, {"output", output}, {"interpolation", "LINEAR"}});
      channels.push_back({{"sampler", samplers.size() - 1}, {"target", {{"node", c.node}, {"path", c.path}}}});
    }
    jsonAnimations.push_back({{"name", a.name}, {"samplers", samplers}, {"channels", channels}});
  }
  // Without animations the file names no buffer at all, and binaryChunk keeps what it held.
  if (!animations.empty()) {
    file["animations"] = jsonAnimations;
    file["accessors"] = accessors;
    file["bufferViews"] = views;
    json data = {{"byteLength", buffer.size()}};
    if (binaryChunk != nullptr)
      binaryChunk->assign(buffer.begin(), buffer.end());
    else
      data["uri"] = "data:application/octet-stream;base64," + Base64(buffer);
    file["buffers"] = json::array({data});
  }
  return file.dump(1);
}

std::string GlbBytes(const std::string& gltfText, const std::string& binaryChunk) {
  auto word = [](size_t v) {
    std::string w(4, '\0');
    // Lowest byte first, whatever the machine's own order: 300 becomes 2C 01 00 00.
    for (size_t i = 0; i < 4; ++i) w[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    return w;
  };
  // each chunk its length, its type and its bytes, padded to a multiple of 4
  auto chunk = [&](std::string bytes, const std::string& type, char pad) {
    while (bytes.size() % 4 != 0) bytes += pad;
    // The length is taken after the padding: a text of 13 bytes is written as 16.
    return word(bytes.size()) + type + bytes;
  };
  std::string chunks = chunk(gltfText, "JSON", ' ');
  // The explicit length 4 keeps the zero byte of the type, which a plain C string would lose.
  if (!binaryChunk.empty()) chunks += chunk(binaryChunk, std::string("BIN\0", 4), '\0');
  // The total includes the 12 bytes of this header itself.
  return "glTF" + word(2) + word(12 + chunks.size()) + chunks;
}

}  // namespace rerez::test
