// Raster pages to JPEG (libjpeg-turbo) and PNG (libpng), recording their density in dots per inch.
#pragma once

#include <cairo.h>

#include <string>

namespace velumo::output {

// `surface` is an RGB24 image surface. The density lets other programs open the picture at its
// true printed size.
std::string encodeJpeg(cairo_surface_t* surface, int quality, int dpi);
std::string encodePng(cairo_surface_t* surface, int dpi);

struct JpegOptions {
  int quality = 95;   // libjpeg's 1–100
  int dpi = 96;       // recorded in the JFIF header
  bool grey = false;  // one grey component: for pixels that are all grey
};

// Rows of cairo's 32-bit RGB pixels (the fourth byte unused), `stride` bytes apart.
std::string encodeJpeg(const unsigned char* pixels, int width, int height, int stride,
                       const JpegOptions& options);

}  // namespace velumo::output
