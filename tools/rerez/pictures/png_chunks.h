// png_chunks.h: a PNG file as its chunks, to add text to a picture and frames to an animation.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace rerez::tool {

struct PngChunk {
  std::string type;  // four letters: "IHDR", "IDAT", "iTXt"...
  std::string data;
};

// The chunks of a whole PNG file in memory; ToolError naming what when it is not one.
std::vector<PngChunk> SplitPng(const std::string& bytes, const std::string& what);
// the signature, then each chunk with its length and CRC
std::string JoinPng(const std::vector<PngChunk>& chunks);
// the bytes of one chunk (length, type, data, CRC)
std::string PngChunkBytes(const PngChunk& chunk);

// an iTXt chunk: a keyword ("Title", "Description") and its UTF-8 text, uncompressed
PngChunk PngText(const std::string& keyword, const std::string& text);
// the texts of a file's uncompressed iTXt chunks under keyword
std::vector<std::string> PngTexts(const std::vector<PngChunk>& chunks, const std::string& keyword);

}  // namespace rerez::tool
