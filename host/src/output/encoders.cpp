// Raster pages to JPEG (libjpeg-turbo) and PNG (libpng), recording their density in dots per inch.
#include "output/encoders.h"

#include <glib.h>
#include <jpeglib.h>
#include <png.h>

#include <cmath>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <zlib.h>

#include "output/job_spec.h"

namespace velumo::output {
namespace {

struct JpegErrors {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
  // Kept here, not in locals, so they are still known after a jump back out of libjpeg.
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
};

void jpegFailed(j_common_ptr info) {
  std::longjmp(reinterpret_cast<JpegErrors*>(info->err)->jump, 1);
}

void pngWrite(png_structp png, png_bytep data, png_size_t length) {
  static_cast<std::string*>(png_get_io_ptr(png))
      ->append(reinterpret_cast<const char*>(data), length);
}

void pngFlush(png_structp) {}

// The colours of an RGB24 sheet, as few as PNG can say them: a palette of 1, 2, 4 or 8 bits a
// pixel when there are at most 256, grey levels when every pixel is grey, else RGB. Lossless: every
// pixel keeps its exact colour.
struct PngColours {
  int colourType = PNG_COLOR_TYPE_RGB;
  int bitDepth = 8;
  std::vector<std::uint32_t> palette;  // 0xRRGGBB, for a palette image
  // Changes of colour from one pixel to the next, per pixel: about 0.003 for labels on a plain
  // page, 0.02 to 0.06 for a page of text, near 1 for a photograph.
  double changes = 0;
};

constexpr std::size_t kMaxPalette = 256;

// Colours to their palette index: open addressing over a table of twice the palette's size.
class ColourIndex {
 public:
  ColourIndex() : slots_(2 * kMaxPalette, kEmpty) {}
  explicit ColourIndex(const std::vector<std::uint32_t>& palette) : ColourIndex() {
    for (std::uint32_t c : palette) insert(c);
  }
  // The colour's index; a new colour gets the next one. -1 once the palette is full.
  int insert(std::uint32_t colour) {
    std::size_t at = slot(colour);
    if (slots_[at] != kEmpty) return static_cast<int>(slots_[at] >> 32);
    if (count_ == kMaxPalette) return -1;
    slots_[at] = (static_cast<std::uint64_t>(count_) << 32) | colour;
    colours_.push_back(colour);
    return static_cast<int>(count_++);
  }
  int find(std::uint32_t colour) const { return static_cast<int>(slots_[slot(colour)] >> 32); }
  const std::vector<std::uint32_t>& colours() const { return colours_; }

 private:
  static constexpr std::uint64_t kEmpty = ~std::uint64_t{0};
  std::size_t slot(std::uint32_t colour) const {
    std::size_t at = (colour * 2654435761u) >> 23;  // 9 bits: the table's 512 slots
    while (slots_[at] != kEmpty && static_cast<std::uint32_t>(slots_[at]) != colour) {
      at = (at + 1) % slots_.size();
    }
    return at;
  }
  std::vector<std::uint64_t> slots_;
  std::vector<std::uint32_t> colours_;
  std::size_t count_ = 0;
};

template <typename Row>
PngColours sheetColours(int width, int height, Row row) {
  ColourIndex index;
  bool fits = true, grey = true;
  // Sheets are mostly long runs of one colour: only a change of colour is looked at.
  std::uint32_t last = 0xffffffffu;
  std::size_t changes = 0;
  for (int y = 0; y < height; ++y) {
    const std::uint32_t* in = row(y);
    for (int x = 0; x < width; ++x) {
      const std::uint32_t colour = in[x] & 0xffffffu;
      if (colour == last) continue;
      last = colour;
      ++changes;
      const std::uint32_t b = colour & 0xff;
      grey = grey && ((colour >> 8) & 0xff) == b && (colour >> 16) == b;
      if (fits && index.insert(colour) < 0) fits = false;
    }
  }
  PngColours out;
  out.changes = static_cast<double>(changes) / (static_cast<double>(width) * height);
  const std::size_t count = index.colours().size();
  // A grey sheet of more than 16 levels says as much in grey bytes as in palette bytes, without
  // the palette's look-up.
  if (fits && (count <= 16 || !grey)) {
    out.colourType = PNG_COLOR_TYPE_PALETTE;
    out.bitDepth = count <= 2 ? 1 : count <= 4 ? 2 : count <= 16 ? 4 : 8;
    out.palette = index.colours();
  } else if (grey) {
    out.colourType = PNG_COLOR_TYPE_GRAY;
  }
  return out;
}

// A row of pixels as palette indexes of `depth` bits, packed from the high bits down.
void packIndexes(const std::uint32_t* in, int width, int depth, const ColourIndex& index,
                 png_byte* out) {
  const int perByte = 8 / depth;
  std::uint32_t last = 0xffffffffu;
  int lastIndex = 0;
  for (int x = 0; x < width; x += perByte) {
    unsigned byte = 0;
    for (int k = 0; k < perByte; ++k) {
      int value = 0;
      if (x + k < width) {
        const std::uint32_t colour = in[x + k] & 0xffffffu;
        if (colour != last) {
          last = colour;
          lastIndex = index.find(colour);
        }
        value = lastIndex;
      }
      byte = (byte << depth) | static_cast<unsigned>(value);
    }
    out[x / perByte] = static_cast<png_byte>(byte);
  }
}

struct PngSettings {
  int filters;
  int level;
  int strategy;
};

// Chosen by measuring 300-DPI sheets. Labels on a plain page: rows mostly repeat the row above
// (bars, blank margins), which the "up" filter turns into zeros and run-length matching packs in a
// few bytes, at twice the speed of zlib's level 4 and as small. A page of text: glyphs repeat along
// the row, which unfiltered bytes and level 4 find (run-length matching made it 1.7 times larger).
// A photograph: "Paeth" at a light level, seven per cent over libpng's adaptive filters at level 3
// in half their time.
PngSettings pngSettings(const PngColours& colours) {
  if (colours.changes < 0.01) return {PNG_FILTER_UP, 3, Z_RLE};
  if (colours.changes < 0.25) return {PNG_FILTER_NONE, 4, Z_DEFAULT_STRATEGY};
  return {PNG_FILTER_PAETH, 2, Z_DEFAULT_STRATEGY};
}

}  // namespace

std::string encodeJpeg(const unsigned char* pixels, int width, int height, int stride,
                       const JpegOptions& options) {
  jpeg_compress_struct info;
  JpegErrors errors;
  info.err = jpeg_std_error(&errors.manager);
  errors.manager.error_exit = jpegFailed;
  if (setjmp(errors.jump) != 0) {
    jpeg_destroy_compress(&info);
    std::free(errors.buffer);
    throw OutputError("No se pudo codificar una hoja como JPEG");
  }
  jpeg_create_compress(&info);
  jpeg_mem_dest(&info, &errors.buffer, &errors.size);
  info.image_width = static_cast<JDIMENSION>(width);
  info.image_height = static_cast<JDIMENSION>(height);
  info.input_components = 4;
  info.in_color_space = G_BYTE_ORDER == G_LITTLE_ENDIAN ? JCS_EXT_BGRX : JCS_EXT_XRGB;
  jpeg_set_defaults(&info);
  if (options.grey) jpeg_set_colorspace(&info, JCS_GRAYSCALE);
  jpeg_set_quality(&info, options.quality, TRUE);
  info.write_JFIF_header = TRUE;
  info.density_unit = 1;  // dots per inch
  info.X_density = static_cast<UINT16>(options.dpi);
  info.Y_density = static_cast<UINT16>(options.dpi);
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    // libjpeg only reads the rows it is given.
    auto row = const_cast<JSAMPROW>(pixels + static_cast<std::size_t>(info.next_scanline) * stride);
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  std::string bytes(reinterpret_cast<const char*>(errors.buffer), errors.size);
  jpeg_destroy_compress(&info);
  std::free(errors.buffer);
  return bytes;
}

std::string encodeJpeg(cairo_surface_t* surface, int quality, int dpi) {
  cairo_surface_flush(surface);
  return encodeJpeg(cairo_image_surface_get_data(surface), cairo_image_surface_get_width(surface),
                    cairo_image_surface_get_height(surface),
                    cairo_image_surface_get_stride(surface), {quality, dpi, false});
}

std::string encodePng(cairo_surface_t* surface, int dpi) {
  cairo_surface_flush(surface);
  const int width = cairo_image_surface_get_width(surface);
  const int height = cairo_image_surface_get_height(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  const unsigned char* pixels = cairo_image_surface_get_data(surface);
  auto row = [&](int y) {
    return reinterpret_cast<const std::uint32_t*>(pixels + static_cast<std::size_t>(y) * stride);
  };
  const PngColours colours = sheetColours(width, height, row);
  // Everything with a destructor is made before libpng may jump back out of its calls.
  std::vector<png_color> entries(colours.palette.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const std::uint32_t c = colours.palette[i];
    entries[i] = {static_cast<png_byte>(c >> 16), static_cast<png_byte>(c >> 8),
                  static_cast<png_byte>(c)};
  }
  const ColourIndex index(colours.palette);
  std::vector<png_byte> line(static_cast<std::size_t>(width));

  std::string bytes;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png == nullptr ? nullptr : png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    throw OutputError("No se pudo codificar una hoja como PNG");
  }
  if (setjmp(png_jmpbuf(png)) != 0) {
    png_destroy_write_struct(&png, &info);
    throw OutputError("No se pudo codificar una hoja como PNG");
  }
  png_set_write_fn(png, &bytes, pngWrite, pngFlush);
  const PngSettings settings = pngSettings(colours);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, settings.filters);
  png_set_compression_level(png, settings.level);
  png_set_compression_strategy(png, settings.strategy);
  png_set_compression_buffer_size(png, 1 << 16);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height),
               colours.bitDepth, colours.colourType, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (colours.colourType == PNG_COLOR_TYPE_PALETTE) {
    png_set_PLTE(png, info, entries.data(), static_cast<int>(entries.size()));
  }
  const auto perMetre = static_cast<png_uint_32>(std::lround(dpi / 0.0254));
  png_set_pHYs(png, info, perMetre, perMetre, PNG_RESOLUTION_METER);
  png_write_info(png, info);
  if (colours.colourType == PNG_COLOR_TYPE_RGB) {
    // cairo's 32-bit pixels without their unused byte, in R, G, B order.
    if (G_BYTE_ORDER == G_LITTLE_ENDIAN) {
      png_set_bgr(png);
      png_set_filler(png, 0, PNG_FILLER_AFTER);
    } else {
      png_set_filler(png, 0, PNG_FILLER_BEFORE);
    }
    for (int y = 0; y < height; ++y) png_write_row(png, reinterpret_cast<png_const_bytep>(row(y)));
  } else {
    for (int y = 0; y < height; ++y) {
      const std::uint32_t* in = row(y);
      if (colours.colourType == PNG_COLOR_TYPE_GRAY) {
        for (int x = 0; x < width; ++x) line[x] = static_cast<png_byte>(in[x]);
      } else {
        packIndexes(in, width, colours.bitDepth, index, line.data());
      }
      png_write_row(png, line.data());
    }
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return bytes;
}

}  // namespace velumo::output
