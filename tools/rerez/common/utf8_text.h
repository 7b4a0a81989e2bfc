// utf8_text.h: UTF-8 text as code points.
#pragma once

#include <string>

namespace rerez::tool {

// the code points of text; each byte that is not part of a well-formed sequence becomes U+FFFD
std::u32string DecodeUtf8(const std::string& text);

}  // namespace rerez::tool
