// png_chunks.cpp: chunk framing of PNG files, with zlib's CRC-32.
#include "tools/rerez/pictures/png_chunks.h"

#include <zlib.h>

#include "tools/rerez/common/tool_error.h"

namespace rerez::tool {
namespace {

// Takes a PNG file apart into typed chunks and puts it together again, so that callers can add or
// move chunks without touching the image data. SplitPng drops each stored length and CRC, and
// PngChunkBytes computes them afresh for JoinPng. PngText and PngTexts are a pair: the reader
// finds texts laid out as the writer does.
const std::string kSignature = "\x89PNG\r\n\x1a\n";

uint32_t BigEndian(const std::string& s, size_t at) {
  // Through unsigned char, since a signed byte of 0x80 or more would spread its sign over the
  // higher bits.
  return uint32_t{static_cast<unsigned char>(s[at])} << 24 | uint32_t{static_cast<unsigned char>(s[at + 1])} << 16 |
         uint32_t{static_cast<unsigned char>(s[at + 2])} << 8 | uint32_t{static_cast<unsigned char>(s[at + 3])};
}

void AppendBigEndian(std::string& s, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) s.push_back(static_cast<char>(v >> shift & 0xFF));
}

}  // namespace

std::vector<PngChunk> SplitPng(const std::string& bytes, const std::string& what) {
  if (bytes.compare(0, kSignature.size(), kSignature) != 0) throw ToolError("'" + what + "': not a PNG file");
  std::vector<PngChunk> chunks;
  size_t at = kSignature.size();
  // A chunk without data takes 12 bytes: length, type and CRC, four each.
  while (at + 12 <= bytes.size()) {
    const uint32_t length = BigEndian(bytes, at);
    // The loop condition keeps this subtraction from going below zero, and adding to length
    // instead could overflow a 32-bit size.
    if (length > bytes.size() - at - 12) break;
    chunks.push_back({bytes.substr(at + 4, 4), bytes.substr(at + 8, length)});
    at += 12 + length;
    // IEND is the one way to succeed; bytes after it are ignored, and running out before it counts
    // as cut short.
    if (chunks.back().type == "IEND") return chunks;
  }
  throw ToolError("'" + what + "': the PNG file is cut short");
}

std::string PngChunkBytes(const PngChunk& chunk) {
  std::string out;
  AppendBigEndian(out, static_cast<uint32_t>(chunk.data.size()));
  out += chunk.type;
  out += chunk.data;
  uLong crc = crc32(0L, Z_NULL, 0);
  // The CRC covers type and data but not the length, hence the skip of four bytes.
  crc = crc32(crc, reinterpret_cast<const Bytef*>(out.data() + 4), static_cast<uInt>(out.size() - 4));
  AppendBigEndian(out, static_cast<uint32_t>(crc));
  return out;
}

std::string JoinPng(const std::vector<PngChunk>& chunks) {
  std::string out = kSignature;
  for (const PngChunk& c : chunks) out += PngChunkBytes(c);
  return out;
}

// The five zero bytes end the keyword, clear the compression flag and method, and end the two
// empty fields. Their count is given because a plain literal would stop at the first zero.
PngChunk PngText(const std::string& keyword, const std::string& text) {
  // uncompressed, no language tag, no translated keyword
  return {"iTXt", keyword + std::string("\0\0\0\0\0", 5) + text};
}

// The zero after the keyword is part of the match, so "Title" does not find "Title2"; compressed
// or language-tagged texts are passed over.
std::vector<std::string> PngTexts(const std::vector<PngChunk>& chunks, const std::string& keyword) {
  std::vector<std::string> texts;
  for (const PngChunk& c : chunks)
    if (c.type == "iTXt" && c.data.compare(0, keyword.size() + 5, keyword + std::string("\0\0\0\0\0", 5)) == 0)
      texts.push_back(c.data.substr(keyword.size() + 5));
  return texts;
}

}  // namespace rerez::tool
