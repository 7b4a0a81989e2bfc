// shape_mapping.cpp: the built-in mappings and mapping files.
#include "tools/rerez/cues/shape_mapping.h"

#include <algorithm>

#include "tools/rerez/common/document_format.h"
#include "tools/rerez/common/located_json.h"
#include "tools/rerez/common/tool_error.h"

namespace rerez::tool {
namespace {

constexpr const char* kFormat = "rerez-shape-mapping";
constexpr int kVersion = 1;

struct BuiltIn {
  const char* name;
  std::vector<std::string> shapes;  // the first is rest
  std::vector<std::pair<std::string, std::string>> phonemes;
};

// The five vowels and rest: the consonant classes take the vowel-like shape nearest them (teeth
// apart and lips spread for f and s, as in I) or the closed mouth of rest (m, b, p).
// The nine classic cartoon shapes: A closed lips (m, b, p); B teeth together, lips slightly apart
// (s, z, sh and the spread vowel I); C open (E); D wide open (A); E slightly rounded (O); F
// puckered (U); G upper teeth on the lower lip (f, v); H tongue up behind the teeth (l; no class of
// the profile maps to it); X rest.
const BuiltIn kBuiltIns[] = {
    {"vowels",
     {"rest", "A", "I", "U", "E", "O"},
     {{"A", "A"}, {"I", "I"}, {"U", "U"}, {"E", "E"}, {"O", "O"}, {kClosedLipsPhoneme, "rest"}, {kLipTeethPhoneme, "I"},
      {kTeethPhoneme, "I"}}},
    {"cartoon",
     {"X", "A", "B", "C", "D", "E", "F", "G", "H"},
     {{"A", "D"}, {"I", "B"}, {"U", "F"}, {"E", "C"}, {"O", "E"}, {kClosedLipsPhoneme, "A"}, {kLipTeethPhoneme, "G"},
      {kTeethPhoneme, "B"}}},
};

int32_t IndexOf(const std::vector<std::string>& shapes, const std::string& shape) {
  const auto it = std::find(shapes.begin(), shapes.end(), shape);
  return it == shapes.end() ? -1 : static_cast<int32_t>(it - shapes.begin());
}

}  // namespace

int32_t ShapeMapping::ClosedLips() const {
  const auto it = phonemes.find(kClosedLipsPhoneme);
  return it == phonemes.end() ? rest : it->second;
}

std::vector<std::string> BuiltInMappingNames() {
  std::vector<std::string> names;
  for (const BuiltIn& b : kBuiltIns) names.push_back(b.name);
  return names;
}

ShapeMapping BuiltInMapping(const std::string& name) {
  for (const BuiltIn& b : kBuiltIns) {
    if (name != b.name) continue;
    ShapeMapping m{b.name, b.shapes, 0, {}};
    for (const auto& [phoneme, shape] : b.phonemes) m.phonemes[phoneme] = IndexOf(b.shapes, shape);
    return m;
  }
  std::string known;
  for (const BuiltIn& b : kBuiltIns) known += (known.empty() ? "" : ", ") + std::string(b.name);
  throw UsageError("--mapping '" + name + "': no such built-in mapping (" + known + ") and not a .json file");
}

ShapeMapping ReadShapeMapping(const std::string& path) {
  const JsonField root(ReadLocatedJson(path));
  root.OnlyFields({"format", "version", "shapes", "rest", "phonemes"});
  CheckDocumentFormat(root, kFormat, "rerez shape mapping", kVersion, kVersion);

  ShapeMapping m;
  m.name = path;
  const JsonField shapes = root["shapes"];
  if (shapes.size() == 0) shapes.Fail("a mapping needs at least one shape");
  for (size_t i = 0; i < shapes.size(); ++i) {
    const std::string shape = shapes[i].String();
    for (char c : shape)
      if (c < '!' || c > '~') shapes[i].Fail("a shape name is printable ASCII without spaces, so that every cue format holds it");
    if (IndexOf(m.shapes, shape) >= 0) shapes[i].Fail("shape '" + shape + "' appears twice");
    m.shapes.push_back(shape);
  }
  auto shapeOf = [&](const JsonField& field) {
    const std::string shape = field.String();
    const int32_t index = IndexOf(m.shapes, shape);
    if (index < 0) field.Fail("unknown shape '" + shape + "': not one of \"shapes\"");
    return index;
  };
  m.rest = shapeOf(root["rest"]);
  const JsonField phonemes = root["phonemes"];
  if (!phonemes.value().is_object()) phonemes.Fail("expected an object of phoneme names and shapes");
  for (const auto& item : phonemes.value().items()) m.phonemes[item.key()] = shapeOf(phonemes[item.key()]);
  return m;
}

bool NamesMappingFile(const std::string& value) {
  return value.find('/') != std::string::npos || (value.size() > 5 && value.compare(value.size() - 5, 5, ".json") == 0);
}

ShapeMapping MappingFromOption(const std::string& value) {
  return NamesMappingFile(value) ? ReadShapeMapping(value) : BuiltInMapping(value);
}

std::vector<int32_t> ShapesOfPhonemes(const ShapeMapping& mapping, const std::vector<std::string>& phonemes) {
  std::vector<int32_t> shapes;
  for (const std::string& name : phonemes) {
    const auto it = mapping.phonemes.find(name);
    if (it == mapping.phonemes.end())
      throw ToolError("mapping '" + mapping.name + "': the profile's phoneme '" + name + "' is not mapped to a shape");
    shapes.push_back(it->second);
  }
  return shapes;
}

}  // namespace rerez::tool
