// png_writer.cpp: libpng's simplified API, which reports errors as text instead of longjmp.
#include "tools/rerez/pictures/png_writer.h"

#include <png.h>

#include <cstring>
#include <ostream>

#include "tools/rerez/common/output_paths.h"
#include "tools/rerez/common/tool_error.h"

namespace rerez::tool {

void WritePng(const std::string& path, int32_t width, int32_t height, const uint32_t* pixels) {
  if (width < 1 || height < 1) throw ToolError("'" + path + "': an image needs at least one pixel");
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = PNG_FORMAT_RGBA;
  // encoded in memory, then written as every output is (standard output for "-")
  const auto encode = [&](void* memory, png_alloc_size_t& size) {
    // the words are little-endian on x86-64, so their bytes are already r, g, b, a
    if (png_image_write_to_memory(&image, memory, &size, 0, pixels, 0, nullptr) != 0) return;
    const std::string message = image.message;
    png_image_free(&image);
    throw ToolError("'" + path + "': cannot write the picture: " + message);
  };
  png_alloc_size_t size = 0;
  encode(nullptr, size);
  std::string bytes(size, '\0');
  encode(bytes.data(), size);
  bytes.resize(size);
  WriteTextOutput(path, [&](std::ostream& out) { out.write(bytes.data(), static_cast<std::streamsize>(bytes.size())); });
}

std::vector<uint32_t> ReadPng(const std::string& path, int32_t& width, int32_t& height) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_file(&image, path.c_str()) == 0)
    throw ToolError("'" + path + "': cannot read the picture: " + image.message);
  // Set after the first call, which stores the file's own format here; the second call converts to
  // this one.
  image.format = PNG_FORMAT_RGBA;
  // The cast makes the product size_t, not 32-bit.
  std::vector<uint32_t> pixels(static_cast<size_t>(image.width) * image.height);
  if (png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr) == 0) {
    const std::string message = image.message;
    png_image_free(&image);
    throw ToolError("'" + path + "': cannot read the picture: " + message);
  }
  // Assigned last, so a failed read leaves the caller's values alone.
  width = static_cast<int32_t>(image.width);
  height = static_cast<int32_t>(image.height);
  return pixels;
}

}  // namespace rerez::tool
