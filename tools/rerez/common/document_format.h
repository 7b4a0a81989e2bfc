// document_format.h: the "format" and "version" fields every rerez JSON document opens with.
#pragma once

#include <cstdint>
#include <string>

#include "tools/rerez/common/located_json.h"

namespace rerez::tool {

// Checks that root is an object whose "format" is format (else a ToolError "expected "FORMAT":
// this is not a WHAT", at the root when it has no format) and its "version" one of oldest to newest, which it returns (else a ToolError naming the
// versions this tool reads).
int32_t CheckDocumentFormat(const JsonField& root, const std::string& format, const std::string& what, int32_t oldest,
                            int32_t newest);

}  // namespace rerez::tool
