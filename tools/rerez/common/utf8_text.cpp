// utf8_text.cpp: a UTF-8 decoder that replaces what is malformed.
#include "tools/rerez/common/utf8_text.h"

namespace rerez::tool {

// Decodes in one pass: the lead byte gives the sequence length, each continuation byte adds six
// bits, and the finished value is checked against the range its length allows. Malformed input
// never stops the loop.
std::u32string DecodeUtf8(const std::string& text) {
  std::u32string points;
  for (size_t i = 0; i < text.size();) {
    const unsigned char lead = static_cast<unsigned char>(text[i]);
    const size_t length = lead < 0x80 ? 1 : lead >= 0xC2 && lead < 0xE0 ? 2 : lead >= 0xE0 && lead < 0xF0 ? 3 : lead >= 0xF0 && lead < 0xF5 ? 4 : 0;
    char32_t c = length == 1 ? lead : length == 2 ? (lead & 0x1Fu) : length == 3 ? (lead & 0x0Fu) : (lead & 0x07u);
    bool good = length > 0 && i + length <= text.size();
    for (size_t k = 1; good && k < length; ++k) {
      const unsigned char next = static_cast<unsigned char>(text[i + k]);
      good = (next & 0xC0) == 0x80;
      c = (c << 6) | (next & 0x3Fu);
    }
    // no overlong forms, surrogates or values past U+10FFFF
    const char32_t least = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
    good = good && (length == 1 || (c >= least && c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF)));
    points.push_back(good ? c : U'\uFFFD');
    // A bad sequence skips one byte only, so a valid character right after it survives: byte E2
    // followed by "A" gives U+FFFD, then "A".
    i += good ? length : 1;
  }
  return points;
}

}  // namespace rerez::tool
