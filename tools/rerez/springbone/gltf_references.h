// gltf_references.h: the references between a glTF file's parts that the importer follows without
// looking, refused with a reason before it reads the file.
#pragma once

#include <string>
#include <string_view>

namespace rerez::tool {

// The JSON of a glTF file (a .gltf, or a binary glTF's first chunk): text that does not parse as
// the importer reads it, or a reference the importer would follow into memory it does not hold, is
// a ToolError "PATH: cannot import the model: REASON". A file whose glTF the importer cannot read
// is not its to guess at: it would try its other readers on the bytes, and some of those read past
// a short buffer or reserve what a damaged length claims.
void CheckGltfReferences(const std::string& path, std::string_view json);

}  // namespace rerez::tool
