// Decodes the run's pictures: PNG through cairo, JPEG through libjpeg, other kinds through the
// system's picture loaders (gdk-pixbuf, no window system), PDF pages through poppler.
#include "output/pictures.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <glib.h>
#include <jpeglib.h>
#include <poppler.h>

#include <csetjmp>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

namespace velumo::output {
namespace {

struct DataUrl {
  std::string mediaType;
  std::string bytes;
};

DataUrl decodeDataUrl(const std::string& url) {
  const auto comma = url.find(',');
  if (url.rfind("data:", 0) != 0 || comma == std::string::npos) {
    throw OutputError("Una imagen de la salida no es una dirección de datos");
  }
  const std::string header = url.substr(5, comma - 5);
  const auto semicolon = header.find(';');
  if (header.size() < 7 || header.compare(header.size() - 7, 7, ";base64") != 0) {
    throw OutputError("Una imagen de la salida no está en base64");
  }
  DataUrl result;
  result.mediaType = header.substr(0, semicolon);
  gsize length = 0;
  guchar* raw = g_base64_decode(url.c_str() + comma + 1, &length);
  result.bytes.assign(reinterpret_cast<const char*>(raw), length);
  g_free(raw);
  return result;
}

struct PngReader {
  const std::string* bytes;
  std::size_t offset = 0;
};

cairo_status_t readPng(void* closure, unsigned char* data, unsigned int length) {
  auto* reader = static_cast<PngReader*>(closure);
  if (reader->bytes->size() - reader->offset < length) return CAIRO_STATUS_READ_ERROR;
  std::memcpy(data, reader->bytes->data() + reader->offset, length);
  reader->offset += length;
  return CAIRO_STATUS_SUCCESS;
}

struct JpegErrors {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
};

void jpegFailed(j_common_ptr info) {
  std::longjmp(reinterpret_cast<JpegErrors*>(info->err)->jump, 1);
}

// The orientation tag of an EXIF block ("Exif\0\0" and a TIFF structure); 1 when it has none.
int exifOrientation(const unsigned char* data, std::size_t size) {
  if (size < 14 || std::memcmp(data, "Exif\0\0", 6) != 0) return 1;
  const unsigned char* tiff = data + 6;
  const std::size_t length = size - 6;
  const bool little = tiff[0] == 'I' && tiff[1] == 'I';
  if (!little && !(tiff[0] == 'M' && tiff[1] == 'M')) return 1;
  auto u16 = [&](std::size_t at) -> unsigned {
    return little ? tiff[at] | (tiff[at + 1] << 8) : (tiff[at] << 8) | tiff[at + 1];
  };
  auto u32 = [&](std::size_t at) -> std::size_t {
    return little ? u16(at) | (static_cast<std::size_t>(u16(at + 2)) << 16)
                  : (static_cast<std::size_t>(u16(at)) << 16) | u16(at + 2);
  };
  const std::size_t ifd = u32(4);
  if (ifd + 2 > length) return 1;
  const unsigned count = u16(ifd);
  for (unsigned k = 0; k < count; ++k) {
    const std::size_t entry = ifd + 2 + 12 * static_cast<std::size_t>(k);
    if (entry + 12 > length) break;
    if (u16(entry) == 0x0112) {
      const unsigned value = u16(entry + 8);
      return value >= 1 && value <= 8 ? static_cast<int>(value) : 1;
    }
  }
  return 1;
}

// Decodes into an RGB24 surface of the stored pixels; the caller attaches the original bytes.
Surface decodeJpeg(const std::string& bytes, int& orientation) {
  jpeg_decompress_struct info;
  JpegErrors errors;
  info.err = jpeg_std_error(&errors.manager);
  errors.manager.error_exit = jpegFailed;
  cairo_surface_t* volatile surface = nullptr;
  if (setjmp(errors.jump) != 0) {
    jpeg_destroy_decompress(&info);
    if (surface != nullptr) cairo_surface_destroy(surface);
    return nullptr;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  jpeg_save_markers(&info, JPEG_APP0 + 1, 0xffff);
  jpeg_read_header(&info, TRUE);
  for (jpeg_saved_marker_ptr marker = info.marker_list; marker != nullptr; marker = marker->next) {
    if (marker->marker == JPEG_APP0 + 1) {
      orientation = exifOrientation(marker->data, marker->data_length);
      break;
    }
  }
  // cairo's RGB24 is a native-endian 32-bit word: B, G, R, X in memory on little-endian machines.
  info.out_color_space = G_BYTE_ORDER == G_LITTLE_ENDIAN ? JCS_EXT_BGRX : JCS_EXT_XRGB;
  jpeg_start_decompress(&info);
  surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, static_cast<int>(info.output_width),
                                       static_cast<int>(info.output_height));
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    jpeg_destroy_decompress(&info);
    cairo_surface_destroy(surface);
    return nullptr;
  }
  unsigned char* pixels = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = pixels + static_cast<std::size_t>(info.output_scanline) * stride;
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  cairo_surface_mark_dirty(surface);
  return Surface(surface);
}

void freeBytes(void* data) { delete static_cast<std::string*>(data); }

// The other kinds a picture label may hold (GIF, BMP, WebP, SVG…), by the system's picture loaders:
// an ARGB32 surface, its colours premultiplied as cairo keeps them.
Surface decodeOther(const std::string& bytes) {
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
  const bool read = gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(bytes.data()),
                                            bytes.size(), nullptr) &&
                    gdk_pixbuf_loader_close(loader, nullptr);
  GdkPixbuf* pixbuf = read ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
  if (pixbuf == nullptr) {
    if (!read) gdk_pixbuf_loader_close(loader, nullptr);
    g_object_unref(loader);
    return nullptr;
  }
  const int width = gdk_pixbuf_get_width(pixbuf), height = gdk_pixbuf_get_height(pixbuf);
  const int channels = gdk_pixbuf_get_n_channels(pixbuf);
  const bool alpha = gdk_pixbuf_get_has_alpha(pixbuf);
  const int sourceStride = gdk_pixbuf_get_rowstride(pixbuf);
  const guchar* source = gdk_pixbuf_read_pixels(pixbuf);
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  if (cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS) {
    unsigned char* target = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < height; ++y) {
      const guchar* in = source + static_cast<std::size_t>(y) * sourceStride;
      auto* out = reinterpret_cast<std::uint32_t*>(target + static_cast<std::size_t>(y) * stride);
      for (int x = 0; x < width; ++x, in += channels) {
        const std::uint32_t a = alpha ? in[3] : 255;
        const auto premultiplied = [a](guchar c) { return (c * a + 127) / 255; };
        out[x] = (a << 24) | (premultiplied(in[0]) << 16) | (premultiplied(in[1]) << 8) |
                 premultiplied(in[2]);
      }
    }
    cairo_surface_mark_dirty(surface);
  }
  g_object_unref(loader);
  return Surface(surface);
}

}  // namespace

Picture decodePictureUrl(const std::string& url) {
  DataUrl data = decodeDataUrl(url);
  Picture picture;
  if (data.mediaType == "image/png") {
    PngReader reader{&data.bytes};
    picture.surface.reset(cairo_image_surface_create_from_png_stream(readPng, &reader));
  } else if (data.mediaType == "image/jpeg" || data.mediaType == "image/jpg") {
    picture.surface = decodeJpeg(data.bytes, picture.orientation);
    if (picture.surface) {
      auto* kept = new std::string(std::move(data.bytes));
      cairo_surface_set_mime_data(picture.surface.get(), CAIRO_MIME_TYPE_JPEG,
                                  reinterpret_cast<const unsigned char*>(kept->data()),
                                  kept->size(), freeBytes, kept);
    }
  } else if (data.mediaType.rfind("image/", 0) == 0) {
    picture.surface = decodeOther(data.bytes);
  } else {
    throw OutputError("Tipo de imagen no admitido: " + data.mediaType);
  }
  if (!picture.surface || cairo_surface_status(picture.surface.get()) != CAIRO_STATUS_SUCCESS) {
    throw OutputError("No se pudo leer una imagen de la salida (" + data.mediaType + ")");
  }
  picture.width = cairo_image_surface_get_width(picture.surface.get());
  picture.height = cairo_image_surface_get_height(picture.surface.get());
  // Orientations 5 to 8 turn the picture a quarter.
  if (picture.orientation >= 5) std::swap(picture.width, picture.height);
  return picture;
}

void setPictureSource(cairo_t* cr, const Picture& picture) {
  if (picture.orientation == 1) {
    cairo_set_source_surface(cr, picture.surface.get(), 0, 0);
    return;
  }
  // Where a stored pixel (x, y) shows, for each orientation: mirrored, turned half, turned a
  // quarter one way or the other, with or without mirroring. w × h is the size as shown.
  const double w = picture.width, h = picture.height;
  cairo_matrix_t toShown;
  switch (picture.orientation) {
    case 2:
      cairo_matrix_init(&toShown, -1, 0, 0, 1, w, 0);
      break;
    case 3:
      cairo_matrix_init(&toShown, -1, 0, 0, -1, w, h);
      break;
    case 4:
      cairo_matrix_init(&toShown, 1, 0, 0, -1, 0, h);
      break;
    case 5:
      cairo_matrix_init(&toShown, 0, 1, 1, 0, 0, 0);
      break;
    case 6:
      cairo_matrix_init(&toShown, 0, 1, -1, 0, w, 0);
      break;
    case 7:
      cairo_matrix_init(&toShown, 0, -1, -1, 0, w, h);
      break;
    default:
      cairo_matrix_init(&toShown, 0, -1, 1, 0, 0, h);
      break;
  }
  cairo_matrix_t user;
  cairo_get_matrix(cr, &user);
  cairo_transform(cr, &toShown);
  cairo_set_source_surface(cr, picture.surface.get(), 0, 0);
  cairo_set_matrix(cr, &user);
}

void paintPictureOver(cairo_t* cr, const Picture& picture, double width, double height) {
  cairo_save(cr);
  cairo_scale(cr, width / picture.width, height / picture.height);
  setPictureSource(cr, picture);
  cairo_paint(cr);
  cairo_restore(cr);
}

Picture loadPdfPage(const std::string& url, int pageNumber) {
  DataUrl data = decodeDataUrl(url);
  if (data.mediaType != "application/pdf") {
    throw OutputError("El fondo PDF no contiene un documento PDF");
  }
  GBytes* bytes = g_bytes_new(data.bytes.data(), data.bytes.size());
  GError* error = nullptr;
  PopplerDocument* document = poppler_document_new_from_bytes(bytes, nullptr, &error);
  g_bytes_unref(bytes);
  if (document == nullptr) {
    if (error != nullptr) g_error_free(error);
    throw OutputError("No se pudo leer el PDF del fondo");
  }
  PopplerPage* page = poppler_document_get_page(document, pageNumber - 1);
  if (page == nullptr) {
    g_object_unref(document);
    throw OutputError("El PDF del fondo no tiene la página " + std::to_string(pageNumber));
  }
  Picture picture;
  poppler_page_get_size(page, &picture.width, &picture.height);
  // Recorded once: replayed on every page, and a PDF surface stores one form for all of them.
  cairo_rectangle_t extents{0, 0, picture.width, picture.height};
  picture.surface.reset(cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, &extents));
  cairo_t* cr = cairo_create(picture.surface.get());
  poppler_page_render_for_printing(page, cr);
  cairo_destroy(cr);
  g_object_unref(page);
  g_object_unref(document);
  if (cairo_surface_status(picture.surface.get()) != CAIRO_STATUS_SUCCESS) {
    throw OutputError("No se pudo dibujar el PDF del fondo");
  }
  return picture;
}

PictureSet::PictureSet(const JobSpec& job) {
  const bool pdfBackground = job.background.kind == BackgroundSpec::Kind::Pdf;
  for (const auto& [id, url] : job.pictures) {
    if (pdfBackground && id == job.background.pictureId) continue;
    pictures_.emplace(id, decodePictureUrl(url));
  }
  if (job.background.kind == BackgroundSpec::Kind::Picture) {
    const Picture& source = pictures_.at(job.background.pictureId);
    background_.surface.reset(cairo_surface_reference(source.surface.get()));
    background_.width = source.width;
    background_.height = source.height;
  } else if (pdfBackground) {
    background_ = loadPdfPage(job.pictures.at(job.background.pictureId), job.background.page);
  }
}

const Picture* PictureSet::find(const std::string& id) const {
  auto found = pictures_.find(id);
  return found == pictures_.end() ? nullptr : &found->second;
}

}  // namespace velumo::output
