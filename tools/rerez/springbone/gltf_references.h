// gltf_references.h: the references between a glTF file's parts that the importer follows without
// looking, refused with a reason before it reads the file.
#pragma once

#include <string>
#include <string_view>

namespace rerez::tool {

// The JSON of a glTF file (a .gltf, or a binary glTF's first chunk): a reference the importer would
// follow into memory it does not hold is a ToolError "PATH: cannot import the model: REASON". Text
// that does not parse is left to the importer, which says what is wrong with it.
void CheckGltfReferences(const std::string& path, std::string_view json);

}  // namespace rerez::tool
