// shape_mapping.h: which mouth shape of a rig each phoneme of a profile, and silence, shows.
//
// Mapping file, "rerez-shape-mapping" version 1:
//   {"format": "rerez-shape-mapping", "version": 1,
//    "shapes": ["X", "A", ...],           the rig's shapes, unique, in the order of blend columns
//    "rest": "X",                         the shape of silence
//    "phonemes": {"A": "D", "M": "A", ...}}   phoneme name -> one of the shapes
// Phonemes the profile lacks may be listed (a mapping serves profiles with and without the
// consonant classes); every phoneme of the profile must be.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tools/rerez/lipsync/phoneme_classes.h"

namespace rerez::tool {

struct ShapeMapping {
  std::string name;                      // the built-in name or the file
  std::vector<std::string> shapes;
  int32_t rest = 0;                      // index into shapes
  std::map<std::string, int32_t> phonemes;  // phoneme name -> index into shapes

  // the shape of the closed-lips class, or rest when the mapping has none
  int32_t ClosedLips() const;
};

// the names of the built-in mappings, "vowels" and "cartoon"
std::vector<std::string> BuiltInMappingNames();
// UsageError naming the value when it is no built-in mapping
ShapeMapping BuiltInMapping(const std::string& name);
// reads and checks a mapping file; an error names the file, the line and the field
ShapeMapping ReadShapeMapping(const std::string& path);
// whether --mapping's value names a file: it ends in .json or holds a '/'
bool NamesMappingFile(const std::string& value);
// --mapping's value: a file or a built-in name
ShapeMapping MappingFromOption(const std::string& value);

// Per phoneme of the profile (in its order), the shape it shows; a ToolError naming the first
// phoneme the mapping leaves out.
std::vector<int32_t> ShapesOfPhonemes(const ShapeMapping& mapping, const std::vector<std::string>& phonemes);

}  // namespace rerez::tool
