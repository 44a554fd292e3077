// Reading, writing and fitting the main window's remembered place.
#include "window_state.h"

#include <algorithm>
#include <nlohmann/json.hpp>

namespace velumo {

namespace {

// How much of the window's top must lie on a screen for the user to reach and drag it.
constexpr int kReachableStrip = 40;

// Length shared by two spans, 0 when they are apart or only touch. A span of 800 from 1900 and one
// of 1920 from 0 share 20.
int overlap(int start1, int length1, int start2, int length2) {
  return std::max(0, std::min(start1 + length1, start2 + length2) - std::max(start1, start2));
}

}  // namespace

// The keys and types must match what parseWindowPlace demands, or the saved place is ignored at
// the next start.
std::string windowPlaceText(const WindowPlace& place) {
  const nlohmann::json record = {{"x", place.normal.x},
                                 {"y", place.normal.y},
                                 {"width", place.normal.width},
                                 {"height", place.normal.height},
                                 {"maximized", place.maximized}};
  return record.dump();
}

std::optional<WindowPlace> parseWindowPlace(std::string_view text) {
  // With exceptions off, broken JSON gives a discarded value, which is no object and so ends at
  // the next line.
  const auto record = nlohmann::json::parse(text, nullptr, false);
  if (!record.is_object()) return std::nullopt;
  for (const char* key : {"x", "y", "width", "height"}) {
    if (!record.contains(key) || !record[key].is_number_integer()) return std::nullopt;
  }
  if (!record.contains("maximized") || !record["maximized"].is_boolean()) return std::nullopt;
  WindowPlace place;
  const auto number = [&](const char* key) -> std::optional<int> {
    const auto value = record[key].get<long long>();
    // The limit keeps the narrowing to int and the later sums of position and size from
    // overflowing.
    if (value < -100000 || value > 100000) return std::nullopt;
    return static_cast<int>(value);
  };
  const auto x = number("x"), y = number("y"), width = number("width"), height = number("height");
  // Negative positions are accepted, as a screen may lie left of or above the main one.
  if (!x || !y || !width || !height || *width <= 0 || *height <= 0) return std::nullopt;
  place.normal = {*x, *y, *width, *height};
  place.maximized = record["maximized"].get<bool>();
  return place;
}

FittedPlace fitWindowPlace(const WindowPlace& place, const std::vector<WindowRect>& workAreas,
                           int minimumWidth, int minimumHeight) {
  // Starting from the minimum keeps clamp's bounds in order, even with no screens or one smaller
  // than the minimum.
  int largestWidth = minimumWidth, largestHeight = minimumHeight;
  for (const auto& area : workAreas) {
    largestWidth = std::max(largestWidth, area.width);
    largestHeight = std::max(largestHeight, area.height);
  }
  FittedPlace fitted;
  fitted.width = std::clamp(place.normal.width, minimumWidth, largestWidth);
  fitted.height = std::clamp(place.normal.height, minimumHeight, largestHeight);
  fitted.maximized = place.maximized;
  const WindowRect& n = place.normal;
  const int strip = std::min(kReachableStrip, fitted.height);
  for (const auto& area : workAreas) {
    const int across = overlap(n.x, fitted.width, area.x, area.width);
    const int down = overlap(n.y, strip, area.y, area.height);
    // Each screen is judged alone. On one 1920 wide, an 800 wide window at x 1840 shows 80 pixels
    // and keeps its place; at 1900 it shows 20 and loses it.
    if (across >= std::min(kReachableStrip * 2, fitted.width) && down >= strip) {
      fitted.position = std::make_pair(n.x, n.y);
      break;
    }
  }
  return fitted;
}

}  // namespace velumo
