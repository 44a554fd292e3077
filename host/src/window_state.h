// The main window's place between runs: size, position and maximised state, kept in a small state
// file in the program's data folder (not a setting the user edits).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velumo {

struct WindowRect {
  int x = 0;      // left edge on the screen, in screen pixels
  int y = 0;      // top edge
  int width = 0;  // size of the window's content, in screen pixels
  int height = 0;
};

struct WindowPlace {
  WindowRect normal;       // the size and place the window has when not maximised
  bool maximized = false;  // the window was maximised when last seen
};

// The state file's text: compact JSON {"x","y","width","height","maximized"}.
std::string windowPlaceText(const WindowPlace& place);

// Reads a state file's text; nullopt for anything that is not a whole, well-typed record (a damaged
// or foreign file is ignored and the window opens at its default place).
std::optional<WindowPlace> parseWindowPlace(std::string_view text);

// The place to open at, given the screens' work areas: the size is kept within the minimum and the
// largest work area; the position is kept only when the window's title strip (its top 40 pixels)
// would lie on a screen, so a window is never restored out of reach after a screen was removed.
// nullopt position means "let the system place it".
struct FittedPlace {
  int width = 0;
  int height = 0;
  std::optional<std::pair<int, int>> position;
  bool maximized = false;
};
FittedPlace fitWindowPlace(const WindowPlace& place, const std::vector<WindowRect>& workAreas,
                           int minimumWidth, int minimumHeight);

}  // namespace velumo
