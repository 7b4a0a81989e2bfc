// document_format.cpp: a document's format name and version, checked.
#include "tools/rerez/common/document_format.h"

namespace rerez::tool {

// Checks a document's "format" before its "version", so a file of another kind is reported as such
// and not as a bad version. The version must also be a whole number from 1 to 2^30 before it is
// compared with the known range.
int32_t CheckDocumentFormat(const JsonField& root, const std::string& format, const std::string& what, int32_t oldest,
                            int32_t newest) {
  const bool hasFormat = root.value().is_object() && root.Has("format");
  if (!hasFormat || !root["format"].value().is_string() || root["format"].String() != format)
    (hasFormat ? root["format"] : root).Fail("expected \"" + format + "\": this is not a " + what);
  const int32_t version = root["version"].Int(1, 1 << 30);
  if (version < oldest || version > newest) {
    std::string known = "version " + std::to_string(newest);
    // Spells out the known versions: 1 to 3 gives "versions 1, 2 and 3".
    if (oldest < newest) {
      known = "versions ";
      for (int32_t v = oldest; v < newest; ++v) known += std::to_string(v) + (v + 1 < newest ? ", " : " and ");
      known += std::to_string(newest);
    }
    root["version"].Fail("version " + std::to_string(version) + " is not known; this tool reads " + known);
  }
  return version;
}

}  // namespace rerez::tool
