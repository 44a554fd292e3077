// Paints one sheet layout with cairo and Pango; knows no label rules, only drawing operations.
#pragma once

#include <cairo.h>
#include <pango/pangocairo.h>

#include <nlohmann/json.hpp>
#include <set>

#include "output/pictures.h"

namespace velumo::output {

struct PaintSetup {
  const PictureSet* pictures = nullptr;
  double pageWidthPx = 0, pageHeightPx = 0;
  bool raster = false;  // snap rectangles marked "snap" to whole device pixels
  // Raster only: the background already drawn at the output's pixel size, painted 1:1 when the
  // transform is the page's own (null: draw the picture stretched like a vector painter).
  cairo_surface_t* deviceBackground = nullptr;
};

// Whether the sheet's first item is the page background: drawn before anything else, it can lie
// beneath the rest rather than be painted with it.
bool startsWithBackground(const nlohmann::json& sheet);

// One painter per thread: it owns the Pango context its text is laid out with.
class SheetPainter {
 public:
  explicit SheetPainter(const PaintSetup& setup);
  ~SheetPainter();
  SheetPainter(const SheetPainter&) = delete;
  SheetPainter& operator=(const SheetPainter&) = delete;

  // Draws the sheet's items on `cr`, whose user space is page pixels, from item `firstItem` on.
  // Throws OutputError for a layout that is not well formed (the message names the sheet).
  void paint(cairo_t* cr, const nlohmann::json& sheet, std::size_t firstItem = 0);

 private:
  void paintItems(cairo_t* cr, const nlohmann::json& items, int depth);
  void paintItem(cairo_t* cr, const nlohmann::json& item, int depth);
  void paintBackground(cairo_t* cr);
  void paintRects(cairo_t* cr, const nlohmann::json& item);
  void paintText(cairo_t* cr, const nlohmann::json& item);
  void paintPicture(cairo_t* cr, const nlohmann::json& item);
  // Whether `picture` was drawn before on this page of a PDF (and records that it is now).
  bool drawnBefore(cairo_surface_t* picture);

  PaintSetup setup_;
  PangoContext* pango_ = nullptr;
  PangoLayout* layout_ = nullptr;
  cairo_matrix_t pageMatrix_{};
  // Pictures already drawn on this page of a PDF: cairo 1.16 names an image in the page's
  // resources once per drawing, so a second drawing of the same one would give the dictionary a
  // duplicated key. Such a drawing goes inside a group of its own, whose resources name it once.
  std::set<cairo_surface_t*> drawnOnPage_;
};

}  // namespace velumo::output
