// Raster pages to JPEG (libjpeg-turbo) and PNG (libpng), recording their density in dots per inch.
#pragma once

#include <cairo.h>

#include <string>

namespace velumo::output {

// `surface` is an RGB24 image surface. The density lets other programs open the picture at its
// true printed size.
std::string encodeJpeg(cairo_surface_t* surface, int quality, int dpi);
std::string encodePng(cairo_surface_t* surface, int dpi);

}  // namespace velumo::output
