// A raster PDF page's labels as a layer over the page's shared background: the painted pixels cut
// into bands around what was drawn, each a JPEG of its colours and an 8-bit mask of its coverage.
#include "output/raster_layer.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "output/encoders.h"
#include "output/job_spec.h"

namespace velumo::output {
namespace {

// Rows with nothing drawn that still join two bands: fewer than this many (a fifth of an inch at
// 300 DPI) cost the file less as blank rows of one band than as a second band's tables and objects.
constexpr int kJoinedRows = 64;

// The first pixel at or after `from` in which something was drawn; `width` when none. An undrawn
// ARGB32 pixel is all zero (cairo's pixels are premultiplied).
int firstDrawn(const std::uint32_t* row, int from, int width) {
  int x = from;
  // Eight at a time over the long blank stretches of a sheet.
  while (x + 8 <= width && (row[x] | row[x + 1] | row[x + 2] | row[x + 3] | row[x + 4] |
                            row[x + 5] | row[x + 6] | row[x + 7]) == 0) {
    x += 8;
  }
  while (x < width && row[x] == 0) ++x;
  return x;
}

int lastDrawn(const std::uint32_t* row, int width) {
  int x = width;
  while (x > 0 && row[x - 1] == 0) --x;
  return x;
}

// A premultiplied pixel's own colour, as it shows where fully drawn.
std::uint32_t unpremultiplied(std::uint32_t pixel, std::uint32_t alpha) {
  std::uint32_t out = alpha << 24;
  for (int shift = 0; shift < 24; shift += 8) {
    const std::uint32_t value = (pixel >> shift) & 0xff;
    out |= std::min<std::uint32_t>(255, (value * 255 + alpha / 2) / alpha) << shift;
  }
  return out;
}

bool isGrey(std::uint32_t pixel) {
  const std::uint32_t b = pixel & 0xff;
  return ((pixel >> 8) & 0xff) == b && ((pixel >> 16) & 0xff) == b;
}

struct Span {
  int top, bottom, left, right;  // bottom and right exclusive
};

std::vector<Span> drawnSpans(const unsigned char* data, int stride, int width, int height) {
  std::vector<Span> spans;
  for (int y = 0; y < height; ++y) {
    const auto* row = reinterpret_cast<const std::uint32_t*>(data + std::size_t(y) * stride);
    const int left = firstDrawn(row, 0, width);
    if (left == width) continue;
    const int right = lastDrawn(row, width);
    if (!spans.empty() && y - spans.back().bottom < kJoinedRows) {
      Span& span = spans.back();
      span.bottom = y + 1;
      span.left = std::min(span.left, left);
      span.right = std::max(span.right, right);
    } else {
      spans.push_back({y, y + 1, left, right});
    }
  }
  return spans;
}

void freeBytes(void* data) { delete static_cast<std::string*>(data); }

}  // namespace

std::vector<LayerBand> layerBands(cairo_surface_t* layer, int quality, int dpi) {
  cairo_surface_flush(layer);
  unsigned char* data = cairo_image_surface_get_data(layer);
  const int stride = cairo_image_surface_get_stride(layer);
  auto rowAt = [&](int y) {
    return reinterpret_cast<std::uint32_t*>(data + std::size_t(y) * stride);
  };
  std::vector<LayerBand> bands;
  for (const Span& span : drawnSpans(data, stride, cairo_image_surface_get_width(layer),
                                     cairo_image_surface_get_height(layer))) {
    LayerBand band;
    band.x = span.left;
    band.y = span.top;
    band.width = span.right - span.left;
    band.height = span.bottom - span.top;
    band.coverage.reset(cairo_image_surface_create(CAIRO_FORMAT_A8, band.width, band.height));
    if (cairo_surface_status(band.coverage.get()) != CAIRO_STATUS_SUCCESS) {
      throw OutputError("No hay memoria para una hoja a esta resolución");
    }
    unsigned char* coverage = cairo_image_surface_get_data(band.coverage.get());
    const int coverageStride = cairo_image_surface_get_stride(band.coverage.get());
    // The layer's pixels become the band's colours in place (the layer is cleared before the
    // next sheet): drawn pixels their own colour, undrawn ones the colour drawn before them in
    // the row (or after, at its start), so the JPEG holds no edges the mask hides anyway.
    bool grey = true;
    for (int y = span.top; y < span.bottom; ++y) {
      std::uint32_t* row = rowAt(y) + span.left;
      unsigned char* alphas = coverage + std::size_t(y - span.top) * coverageStride;
      const int first = firstDrawn(row, 0, band.width);
      if (first == band.width) {
        // A blank row between two drawn ones: the row above's colours. Never the band's first.
        std::memset(alphas, 0, band.width);
        std::memcpy(row, rowAt(y - 1) + span.left, std::size_t(band.width) * 4);
        continue;
      }
      std::memset(alphas, 0, first);
      std::uint32_t colour = 0;
      for (int x = first; x < band.width; ++x) {
        const std::uint32_t pixel = row[x];
        alphas[x] = static_cast<unsigned char>(pixel >> 24);
        if (pixel != 0) {
          const std::uint32_t alpha = pixel >> 24;
          colour = alpha == 255 ? pixel : unpremultiplied(pixel, alpha);
          grey = grey && isGrey(colour);
        }
        row[x] = colour;
      }
      std::fill(row, row + first, row[first]);
    }
    cairo_surface_mark_dirty(band.coverage.get());
    // cairo embeds the JPEG and never reads the carrying surface's pixels; the carrier is the
    // band's size because a soft mask goes with an image only when both have the same extents.
    band.colours.reset(cairo_image_surface_create(CAIRO_FORMAT_RGB24, band.width, band.height));
    if (cairo_surface_status(band.colours.get()) != CAIRO_STATUS_SUCCESS) {
      throw OutputError("No hay memoria para una hoja a esta resolución");
    }
    auto* jpeg =
        new std::string(encodeJpeg(reinterpret_cast<unsigned char*>(rowAt(span.top) + span.left),
                                   band.width, band.height, stride, {quality, dpi, grey}));
    cairo_surface_set_mime_data(band.colours.get(), CAIRO_MIME_TYPE_JPEG,
                                reinterpret_cast<const unsigned char*>(jpeg->data()), jpeg->size(),
                                freeBytes, jpeg);
    bands.push_back(std::move(band));
  }
  cairo_surface_mark_dirty(layer);
  return bands;
}

void paintLayerBands(cairo_t* cr, const std::vector<LayerBand>& bands) {
  for (const LayerBand& band : bands) {
    cairo_set_source_surface(cr, band.colours.get(), band.x, band.y);
    cairo_mask_surface(cr, band.coverage.get(), band.x, band.y);
  }
}

}  // namespace velumo::output
