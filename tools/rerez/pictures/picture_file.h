// picture_file.h: a picture drawn with cairo and written as PNG or SVG, by its file's extension.
#pragma once

#include <cairo.h>

#include <memory>
#include <string>

namespace rerez::tool {

// The extensions a picture can be written with, for messages: ".png or .svg".
extern const char* const kPictureExtensions;

// UsageError "OPTION 'PATH': a picture is written as .png or .svg" when the path has another
// extension; checked before any work starts.
void CheckPictureExtension(const std::string& option, const std::string& path);

// UsageError "OPTION 'PATH': a texture is written as PNG, .png" when the path has an extension
// that names another kind of file (.svg, .jpg); checked before any work starts.
void CheckTextureExtension(const std::string& option, const std::string& path);

// an image surface as the bytes of a PNG file; ToolError naming what when cairo fails
std::string PngBytes(cairo_surface_t* image, const std::string& what);

// A drawing surface of width x height points (pixels in PNG) with a white background; Write()
// puts it in its file through WriteOutput, so a failure leaves no partial file.
class PictureFile {
 public:
  PictureFile(std::string path, int32_t width, int32_t height);
  ~PictureFile();
  PictureFile(const PictureFile&) = delete;
  PictureFile& operator=(const PictureFile&) = delete;

  cairo_t* cr() const { return cr_; }
  int32_t width() const { return width_; }
  int32_t height() const { return height_; }
  // what the picture shows in words, kept in the file (PNG Title and Description, SVG title and
  // desc) for readers that cannot see it and for checks
  void Describe(std::string title, std::string description);
  void Write();

 private:
  std::string path_;
  int32_t width_, height_;
  bool svg_;
  std::string title_, description_;
  std::string svgBytes_;  // the SVG surface streams here as it is drawn
  cairo_surface_t* surface_ = nullptr;
  cairo_t* cr_ = nullptr;
};

}  // namespace rerez::tool
