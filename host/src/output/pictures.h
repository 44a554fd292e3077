// The run's pictures, decoded once per job and shared by every sheet that draws them.
#pragma once

#include <cairo.h>

#include <map>
#include <memory>
#include <string>

#include "output/job_spec.h"

namespace velumo::output {

// An owned cairo surface.
struct SurfaceDeleter {
  void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
using Surface = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;

// A decoded picture. A JPEG keeps its original bytes as the surface's mime data, so a PDF embeds
// it as it came instead of re-encoding the pixels; every page that draws the same surface refers
// to one image in the file.
struct Picture {
  Surface surface;               // an image surface, or a recording surface for a PDF page
  double width = 0, height = 0;  // as shown: a JPEG's orientation turns it
  // A JPEG's EXIF orientation (1 to 8; 1 upright). Its surface keeps the stored pixels, so that a
  // PDF embeds the file as it came, and `setPictureSource` turns it as the web view shows it.
  int orientation = 1;
};

// Makes `picture` the source of `cr`, upright, over (0, 0)–(width, height) of the user space.
void setPictureSource(cairo_t* cr, const Picture& picture);

// Paints `picture` upright, stretched over (0, 0)–(width, height) of the user space.
void paintPictureOver(cairo_t* cr, const Picture& picture, double width, double height);

class PictureSet {
 public:
  // Decodes every picture of the job except the PDF background's document, which `loadPdfPage`
  // turns into vectors. Throws OutputError naming a picture that cannot be read.
  explicit PictureSet(const JobSpec& job);

  // Null for an id the job did not send (or could not use): such a picture is skipped.
  const Picture* find(const std::string& id) const;

  // The background as drawn on every page, or null without one.
  const Picture* background() const { return background_.surface ? &background_ : nullptr; }

 private:
  std::map<std::string, Picture> pictures_;
  Picture background_;
};

// Decodes a "data:image/…;base64,…" URL: PNG and JPEG (kept as it came for PDFs) always, other
// kinds as far as the system's picture loaders read them.
Picture decodePictureUrl(const std::string& url);

// Page `page` (1-based) of a PDF held in a data URL, recorded as vectors at its size in points.
Picture loadPdfPage(const std::string& url, int page);

}  // namespace velumo::output
