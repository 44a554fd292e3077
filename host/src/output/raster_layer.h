// A raster PDF page's labels as a layer over the page's shared background: the painted pixels cut
// into bands around what was drawn, each a JPEG of its colours and an 8-bit mask of its coverage.
#pragma once

#include <cairo.h>

#include <string>
#include <vector>

#include "output/pictures.h"

namespace velumo::output {

// One stretch of rows of the layer that holds something, from its leftmost to its rightmost
// drawn pixel. Device pixels of the page.
struct LayerBand {
  int x = 0, y = 0, width = 0, height = 0;
  // RGB24 carrying, as its JPEG mime data, the colours where drawn, spread into the undrawn
  // pixels around them; its own pixels are never looked at.
  Surface colours;
  Surface coverage;  // A8: how much of each pixel was drawn (0: the page beneath shows)
};

// Cuts `layer` (ARGB32, transparent where nothing was drawn) into bands. Rows with nothing drawn
// separate bands, unless there are only a few of them: each band costs the file a JPEG's tables
// and two image objects. JPEG at `quality`; all-grey colours as a one-component JPEG.
std::vector<LayerBand> layerBands(cairo_surface_t* layer, int quality, int dpi);

// Places `bands` on `cr`, whose user space is the layer's device pixels: each band's JPEG is
// embedded as it is, under its coverage as the image's soft mask.
void paintLayerBands(cairo_t* cr, const std::vector<LayerBand>& bands);

}  // namespace velumo::output
