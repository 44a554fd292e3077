// Paints one sheet layout with cairo and Pango; knows no label rules, only drawing operations.
#include "output/painter.h"

#include <cmath>
#include <string>

#include "output/job_spec.h"
#include "output/text_metrics.h"

namespace velumo::output {
namespace {

using nlohmann::json;

// A layout nested deeper than this is not something the designer makes.
constexpr int kMaxDepth = 32;

[[noreturn]] void malformed(const std::string& what) { throw OutputError(what); }

double number(const json& item, const char* key, double fallback) {
  auto found = item.find(key);
  if (found == item.end() || found->is_null()) return fallback;
  if (!found->is_number() || !std::isfinite(found->get<double>())) {
    malformed("\"" + std::string(key) + "\" debe ser un número");
  }
  return found->get<double>();
}

double requiredNumber(const json& item, const char* key) {
  if (!item.contains(key)) malformed("falta \"" + std::string(key) + "\"");
  return number(item, key, 0);
}

bool flag(const json& item, const char* key) {
  auto found = item.find(key);
  return found != item.end() && found->is_boolean() && found->get<bool>();
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "#rgb", "#rgba", "#rrggbb" or "#rrggbbaa".
void setColor(cairo_t* cr, const json& item) {
  const std::string text = item.value("color", std::string("#000000"));
  double channels[4] = {0, 0, 0, 1};
  const std::size_t digits = text.size() - 1;
  const bool shortForm = digits == 3 || digits == 4;
  if (text.empty() || text[0] != '#' ||
      (digits != 3 && digits != 4 && digits != 6 && digits != 8)) {
    malformed("color no válido \"" + text + "\"");
  }
  const std::size_t count = shortForm ? digits : digits / 2;
  for (std::size_t i = 0; i < count; ++i) {
    int value = 0;
    if (shortForm) {
      const int d = hexDigit(text[1 + i]);
      if (d < 0) malformed("color no válido \"" + text + "\"");
      value = d * 17;
    } else {
      const int hi = hexDigit(text[1 + 2 * i]), lo = hexDigit(text[2 + 2 * i]);
      if (hi < 0 || lo < 0) malformed("color no válido \"" + text + "\"");
      value = hi * 16 + lo;
    }
    channels[i] = value / 255.0;
  }
  cairo_set_source_rgba(cr, channels[0], channels[1], channels[2], channels[3]);
}

bool sameMatrix(const cairo_matrix_t& a, const cairo_matrix_t& b) {
  constexpr double e = 1e-9;
  return std::fabs(a.xx - b.xx) < e && std::fabs(a.yx - b.yx) < e && std::fabs(a.xy - b.xy) < e &&
         std::fabs(a.yy - b.yy) < e && std::fabs(a.x0 - b.x0) < 1e-6 &&
         std::fabs(a.y0 - b.y0) < 1e-6;
}

}  // namespace

SheetPainter::SheetPainter(const PaintSetup& setup)
    : setup_(setup), pango_(newTextContext()), layout_(pango_layout_new(pango_)) {
  // A context of its own per thread: Pango objects are not shared between threads.
  pango_layout_set_single_paragraph_mode(layout_, TRUE);
}

SheetPainter::~SheetPainter() {
  g_object_unref(layout_);
  g_object_unref(pango_);
}

bool startsWithBackground(const json& sheet) {
  if (!sheet.is_object()) return false;
  auto items = sheet.find("items");
  if (items == sheet.end() || !items->is_array() || items->empty()) return false;
  const json& first = items->front();
  return first.is_object() && first.value("kind", std::string()) == "background";
}

void SheetPainter::paint(cairo_t* cr, const json& sheet, std::size_t firstItem) {
  try {
    if (!sheet.is_object()) malformed("debe ser un objeto");
    auto items = sheet.find("items");
    if (items == sheet.end() || !items->is_array()) malformed("falta la lista \"items\"");
    cairo_get_matrix(cr, &pageMatrix_);
    drawnOnPage_.clear();
    pango_cairo_update_context(cr, pango_);
    cairo_save(cr);
    for (std::size_t i = firstItem; i < items->size(); ++i) paintItem(cr, (*items)[i], 0);
    cairo_restore(cr);
  } catch (const OutputError& error) {
    const json index = sheet.is_object() ? sheet.value("sheet", json()) : json();
    throw OutputError("La hoja " +
                      (index.is_number() ? std::to_string(index.get<long long>() + 1)
                                         : std::string("sin número")) +
                      " no se puede dibujar: " + error.what());
  } catch (const json::exception& error) {
    throw OutputError(std::string("Una hoja no se puede dibujar: ") + error.what());
  }
}

void SheetPainter::paintItems(cairo_t* cr, const json& items, int depth) {
  if (depth > kMaxDepth) malformed("grupos anidados demasiado hondo");
  for (const json& item : items) paintItem(cr, item, depth);
}

void SheetPainter::paintItem(cairo_t* cr, const json& item, int depth) {
  if (!item.is_object()) malformed("un elemento no es un objeto");
  const std::string kind = item.value("kind", std::string());
  if (kind == "rects") {
    paintRects(cr, item);
  } else if (kind == "text") {
    paintText(cr, item);
  } else if (kind == "picture") {
    paintPicture(cr, item);
  } else if (kind == "background") {
    paintBackground(cr);
  } else if (kind == "group") {
    auto items = item.find("items");
    if (items == item.end() || !items->is_array()) malformed("un grupo sin lista \"items\"");
    cairo_save(cr);
    if (auto t = item.find("transform"); t != item.end() && !t->is_null()) {
      if (!t->is_array() || t->size() != 6) malformed("\"transform\" debe tener 6 números");
      double m[6];
      for (int i = 0; i < 6; ++i) {
        if (!(*t)[i].is_number()) malformed("\"transform\" debe tener 6 números");
        m[i] = (*t)[i].get<double>();
      }
      cairo_matrix_t matrix;
      cairo_matrix_init(&matrix, m[0], m[1], m[2], m[3], m[4], m[5]);
      cairo_transform(cr, &matrix);
    }
    if (auto c = item.find("clip"); c != item.end() && !c->is_null()) {
      if (!c->is_array() || c->size() != 4) malformed("\"clip\" debe tener 4 números");
      for (const auto& v : *c) {
        if (!v.is_number()) malformed("\"clip\" debe tener 4 números");
      }
      cairo_rectangle(cr, (*c)[0].get<double>(), (*c)[1].get<double>(), (*c)[2].get<double>(),
                      (*c)[3].get<double>());
      cairo_clip(cr);
    }
    paintItems(cr, *items, depth + 1);
    cairo_restore(cr);
  } else {
    malformed("tipo de elemento desconocido \"" + kind + "\"");
  }
}

void SheetPainter::paintBackground(cairo_t* cr) {
  const Picture* background = setup_.pictures->background();
  if (background == nullptr) return;
  cairo_save(cr);
  const bool grouped = drawnBefore(background->surface.get());
  if (grouped) cairo_push_group(cr);
  cairo_matrix_t current;
  cairo_get_matrix(cr, &current);
  if (setup_.deviceBackground != nullptr && sameMatrix(current, pageMatrix_)) {
    // Drawn once at the output's size when the job started: each page copies its pixels.
    cairo_identity_matrix(cr);
    cairo_set_source_surface(cr, setup_.deviceBackground, 0, 0);
    cairo_paint(cr);
  } else {
    paintPictureOver(cr, *background, setup_.pageWidthPx, setup_.pageHeightPx);
  }
  if (grouped) {
    cairo_pop_group_to_source(cr);
    cairo_paint(cr);
  }
  cairo_restore(cr);
}

bool SheetPainter::drawnBefore(cairo_surface_t* picture) {
  return !setup_.raster && !drawnOnPage_.insert(picture).second;
}

void SheetPainter::paintRects(cairo_t* cr, const json& item) {
  auto rects = item.find("rects");
  if (rects == item.end() || !rects->is_array() || rects->size() % 4 != 0) {
    malformed("\"rects\" debe ser una lista de grupos de 4 números");
  }
  cairo_matrix_t m;
  cairo_get_matrix(cr, &m);
  // A quarter turn made with cos/sin leaves terms of about 1e-16 where zeros belong.
  constexpr double kNone = 1e-9;
  const bool axisAligned = (std::fabs(m.xy) < kNone && std::fabs(m.yx) < kNone) ||
                           (std::fabs(m.xx) < kNone && std::fabs(m.yy) < kNone);
  const bool snap = setup_.raster && flag(item, "snap") && axisAligned;
  setColor(cr, item);
  // A PDF writes a path of one rectangle as "re" (4 numbers) but a path of many as a polygon per
  // rectangle (8 numbers): opaque rectangles, which cover the same whether filled together or one
  // by one, are filled one by one there, which makes a QR's page half the size. Translucent ones
  // stay one path, so where they overlap they are not blended twice.
  double alpha = 1;
  cairo_pattern_get_rgba(cairo_get_source(cr), nullptr, nullptr, nullptr, &alpha);
  const bool oneByOne = !setup_.raster && alpha >= 1;
  // Non-zero winding: overlapping rectangles of one item stay filled.
  cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
  cairo_new_path(cr);
  for (std::size_t i = 0; i < rects->size(); i += 4) {
    double v[4];
    for (int k = 0; k < 4; ++k) {
      const json& value = (*rects)[i + k];
      if (!value.is_number()) malformed("\"rects\" debe ser una lista de números");
      v[k] = value.get<double>();
    }
    if (oneByOne) {
      if (v[2] == 0 || v[3] == 0) continue;
      cairo_rectangle(cr, v[0], v[1], v[2], v[3]);
      cairo_fill(cr);
      continue;
    }
    if (!snap) {
      cairo_rectangle(cr, v[0], v[1], v[2], v[3]);
      continue;
    }
    // Both corners to whole device pixels, so that bars meet without grey seams.
    double x0 = v[0], y0 = v[1], x1 = v[0] + v[2], y1 = v[1] + v[3];
    cairo_user_to_device(cr, &x0, &y0);
    cairo_user_to_device(cr, &x1, &y1);
    x0 = std::round(x0), y0 = std::round(y0), x1 = std::round(x1), y1 = std::round(y1);
    if (x0 == x1 || y0 == y1) continue;
    cairo_device_to_user(cr, &x0, &y0);
    cairo_device_to_user(cr, &x1, &y1);
    cairo_rectangle(cr, x0, y0, x1 - x0, y1 - y0);
  }
  cairo_fill(cr);
}

void SheetPainter::paintText(cairo_t* cr, const json& item) {
  auto content = item.find("text");
  if (content == item.end() || !content->is_string()) malformed("un texto sin \"text\"");
  const std::string& value = content->get_ref<const std::string&>();
  if (value.empty()) return;
  const double x = requiredNumber(item, "x"), y = requiredNumber(item, "y");
  const double size = number(item, "sizePx", 20);
  const double scaleX = number(item, "scaleX", 1);
  if (size <= 0 || scaleX <= 0) return;

  PangoFontDescription* font = textFontDescription(
      {item.value("family", std::string("Arial")), size, flag(item, "bold"), flag(item, "italic")});
  pango_layout_set_font_description(layout_, font);
  pango_font_description_free(font);
  pango_layout_set_text(layout_, value.data(), static_cast<int>(value.size()));

  cairo_save(cr);
  setColor(cr, item);
  cairo_translate(cr, x, y);
  if (scaleX != 1) cairo_scale(cr, scaleX, 1);
  // (x, y) is the baseline's left end; Pango places a layout by its top left corner.
  pango_cairo_update_layout(cr, layout_);
  cairo_move_to(cr, 0, -pango_layout_get_baseline(layout_) / static_cast<double>(PANGO_SCALE));
  pango_cairo_show_layout(cr, layout_);
  cairo_restore(cr);
}

void SheetPainter::paintPicture(cairo_t* cr, const json& item) {
  const std::string id = item.value("id", std::string());
  const Picture* picture = setup_.pictures->find(id);
  if (picture == nullptr) return;  // a picture that could not be had is skipped, like on screen
  const double x = requiredNumber(item, "x"), y = requiredNumber(item, "y");
  const double w = requiredNumber(item, "w"), h = requiredNumber(item, "h");
  double sx = 0, sy = 0, sw = picture->width, sh = picture->height;
  if (auto src = item.find("src"); src != item.end() && !src->is_null()) {
    if (!src->is_array() || src->size() != 4) malformed("\"src\" debe tener 4 números");
    for (const auto& v : *src) {
      if (!v.is_number()) malformed("\"src\" debe tener 4 números");
    }
    sx = (*src)[0].get<double>(), sy = (*src)[1].get<double>();
    sw = (*src)[2].get<double>(), sh = (*src)[3].get<double>();
  }
  if (w == 0 || h == 0 || sw <= 0 || sh <= 0) return;
  cairo_save(cr);
  cairo_rectangle(cr, x, y, w, h);
  cairo_clip(cr);
  const bool grouped = drawnBefore(picture->surface.get());
  if (grouped) cairo_push_group(cr);
  cairo_translate(cr, x + (flag(item, "flipH") ? w : 0), y + (flag(item, "flipV") ? h : 0));
  cairo_scale(cr, (flag(item, "flipH") ? -w : w) / sw, (flag(item, "flipV") ? -h : h) / sh);
  cairo_translate(cr, -sx, -sy);
  setPictureSource(cr, *picture);
  // Edge pixels stay themselves rather than fading into transparency at the box's border.
  if (setup_.raster) cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
  cairo_paint(cr);
  if (grouped) {
    cairo_pop_group_to_source(cr);
    cairo_paint(cr);
  }
  cairo_restore(cr);
}

}  // namespace velumo::output
