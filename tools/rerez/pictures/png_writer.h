// png_writer.h: 32-bit RGBA images (the library's pixel format) written as PNG files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace rerez::tool {

// pixels: width * height words, row 0 first, red in bits 0-7 and alpha in bits 24-31 (bytes r, g,
// b, a in memory, which is PNG's RGBA order). A file that cannot be written is a ToolError.
void WritePng(const std::string& path, int32_t width, int32_t height, const uint32_t* pixels);

// reads a PNG back as the same pixel words (tests use it)
std::vector<uint32_t> ReadPng(const std::string& path, int32_t& width, int32_t& height);

}  // namespace rerez::tool
