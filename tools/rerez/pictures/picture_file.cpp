// picture_file.cpp: cairo's image surface (PNG) or SVG surface, both streamed to memory and then
// written whole.
#include "tools/rerez/pictures/picture_file.h"

#include <cairo-svg.h>

#include <ostream>

#include "tools/rerez/common/output_format.h"
#include "tools/rerez/common/output_paths.h"
#include "tools/rerez/common/tool_error.h"
#include "tools/rerez/pictures/page_encoding.h"
#include "tools/rerez/pictures/png_chunks.h"

namespace rerez::tool {
namespace {

// Cairo calls this with successive pieces of its output; closure is the std::string that collects
// them, so that string has to outlive the writing surface.
cairo_status_t AppendBytes(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

void CheckStatus(cairo_status_t status, const std::string& path) {
  if (status != CAIRO_STATUS_SUCCESS)
    throw ToolError("'" + path + "': cannot draw the picture: " + cairo_status_to_string(status));
}

}  // namespace

std::string PngBytes(cairo_surface_t* image, const std::string& what) {
  std::string bytes;
  // Completes pending drawing so that the pixels read next are current.
  cairo_surface_flush(image);
  CheckStatus(cairo_surface_write_to_png_stream(image, AppendBytes, &bytes), what);
  return bytes;
}

const char* const kPictureExtensions = ".png or .svg";

void CheckPictureExtension(const std::string& option, const std::string& path) {
  const std::string e = Extension(path);
  if (e != ".png" && e != ".svg")
    throw UsageError(option + " '" + path + "': a picture is written as " + kPictureExtensions);
}

void CheckTextureExtension(const std::string& option, const std::string& path) {
  const std::string e = Extension(path);
  // Unlike the picture check, a path without an extension passes here: "strip" and "strip.png" are
  // accepted, "strip.svg" is not.
  if (!e.empty() && e != ".png") throw UsageError(option + " '" + path + "': a texture is written as PNG, .png");
}

PictureFile::PictureFile(std::string path, int32_t width, int32_t height)
    : path_(std::move(path)), width_(width), height_(height), svg_(Extension(path_) == ".svg") {
  // Checked before cairo is asked for a surface: 32767 x 1 passes, 32768 x 1 and 0 x 10 throw.
  if (width < 1 || height < 1 || width > 32767 || height > 32767)
    throw ToolError("'" + path_ + "': a picture of " + std::to_string(width) + " x " + std::to_string(height) +
                    " is outside the 1 to 32767 points a side that cairo draws");
  // The SVG surface keeps the address of svgBytes_ until it is finished, so this object must stay
  // where it is in memory.
  surface_ = svg_ ? cairo_svg_surface_create_for_stream(AppendBytes, &svgBytes_, width, height)
                  : cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  cr_ = cairo_create(surface_);
  // A context made on a failed surface carries that surface's error, so this one check covers both
  // calls.
  CheckStatus(cairo_status(cr_), path_);
  cairo_set_source_rgb(cr_, 1, 1, 1);
  cairo_paint(cr_);
}

PictureFile::~PictureFile() {
  if (cr_) cairo_destroy(cr_);
  if (surface_) cairo_surface_destroy(surface_);
}

// Takes effect only in Write(), so call it before; with an empty title the description is left out
// too.
void PictureFile::Describe(std::string title, std::string description) {
  title_ = std::move(title);
  description_ = std::move(description);
}

void PictureFile::Write() {
  CheckStatus(cairo_status(cr_), path_);
  std::string bytes;
  if (svg_) {
    // Finishing makes cairo emit the rest of the document into svgBytes_; nothing can be drawn on
    // the surface afterwards.
    cairo_surface_finish(surface_);
    CheckStatus(cairo_surface_status(surface_), path_);
    bytes.swap(svgBytes_);
    // Searching for '>' from "<svg" skips the one that ends an XML declaration, so the title lands
    // just inside the root element.
    const size_t open = bytes.find("<svg"), end = open == std::string::npos ? open : bytes.find('>', open);
    if (end != std::string::npos && !title_.empty())
      bytes.insert(end + 1, "\n<title>" + HtmlText(title_) + "</title>\n<desc>" + HtmlText(description_) + "</desc>");
  } else {
    bytes = PngBytes(surface_, path_);
    if (!title_.empty()) {
      std::vector<PngChunk> chunks = SplitPng(bytes, path_);
      // Position 1 keeps the header chunk first, as PNG requires.
      chunks.insert(chunks.begin() + 1, {PngText("Title", title_), PngText("Description", description_)});
      bytes = JoinPng(chunks);
    }
  }
  WriteTextOutput(path_, [&](std::ostream& out) { out.write(bytes.data(), static_cast<std::streamsize>(bytes.size())); });
}

}  // namespace rerez::tool
