// The main window's remembered place: the state file's text and fitting it to the screens present.
#include "window_state.h"

#include <gtest/gtest.h>

namespace velumo {
namespace {

// Checks that a window place survives being written and read back, and that fitWindowPlace turns a
// saved place into a size and an optional position for the screens given. Windows and screens
// share WindowRect, in the order x, y, width, height. Refusal shows as an absent value: no place
// for bad text, no position for a window out of reach.
const std::vector<WindowRect> kOneScreen{{0, 0, 1920, 1080}};

TEST(WindowPlace, ReadsBackWhatItWrote) {
  const WindowPlace place{{120, 80, 1000, 700}, true};
  const auto read = parseWindowPlace(windowPlaceText(place));
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(read->normal.x, 120);
  EXPECT_EQ(read->normal.y, 80);
  EXPECT_EQ(read->normal.width, 1000);
  EXPECT_EQ(read->normal.height, 700);
  EXPECT_TRUE(read->maximized);
}

// The objects each break one rule: a missing field, a number given as text, a fraction, a size
// that is zero, negative or beyond 32 bits, and a 1 where a boolean is required.
TEST(WindowPlace, IgnoresDamagedOrForeignFiles) {
  for (const char* text : {
           "",
           "not json",
           "[]",
           R"({"x":1,"y":2,"width":900})",
           R"({"x":1,"y":2,"width":900,"height":600})",
           R"({"x":1,"y":2,"width":"900","height":600,"maximized":false})",
           R"({"x":1.5,"y":2,"width":900,"height":600,"maximized":false})",
           R"({"x":1,"y":2,"width":0,"height":600,"maximized":false})",
           R"({"x":1,"y":2,"width":900,"height":-600,"maximized":false})",
           R"({"x":1,"y":2,"width":90000000000,"height":600,"maximized":false})",
           R"({"x":1,"y":2,"width":900,"height":600,"maximized":1})",
       }) {
    EXPECT_FALSE(parseWindowPlace(text).has_value()) << text;
  }
}

TEST(WindowPlace, FitsSizeAndPositionToTheScreens) {
  struct Case {
    const char* what;
    WindowRect saved;
    int width, height;
    bool keepsPosition;
  };
  // Size is held between the 900 × 600 minimum and the screen. A position needs more than some
  // overlap: x = 1900 leaves 20 of 1920 pixels visible and is dropped, and y = -600 shows the
  // lower 100 rows of the window but not its title strip.
  const Case cases[] = {
      {"a place on the screen is kept", {100, 50, 1000, 700}, 1000, 700, true},
      {"smaller than the minimum grows to it", {100, 50, 400, 300}, 900, 600, true},
      {"larger than any screen shrinks to it", {0, 0, 5000, 4000}, 1920, 1080, true},
      {"off to the right of every screen", {2500, 100, 1000, 700}, 1000, 700, false},
      {"title strip above the screen", {100, -600, 1000, 700}, 1000, 700, false},
      {"only a sliver on the screen", {1900, 100, 1000, 700}, 1000, 700, false},
  };
  for (const auto& c : cases) {
    const auto fitted = fitWindowPlace({c.saved, false}, kOneScreen, 900, 600);
    EXPECT_EQ(fitted.width, c.width) << c.what;
    EXPECT_EQ(fitted.height, c.height) << c.what;
    EXPECT_EQ(fitted.position.has_value(), c.keepsPosition) << c.what;
    if (c.keepsPosition) {
      EXPECT_EQ(fitted.position->first, c.saved.x) << c.what;
      EXPECT_EQ(fitted.position->second, c.saved.y) << c.what;
    }
  }
}

TEST(WindowPlace, KeepsAPlaceOnASecondScreen) {
  const std::vector<WindowRect> screens{{0, 0, 1920, 1080}, {1920, 0, 1280, 1024}};
  // x = 2000 lies 80 pixels into the second screen, which starts at 1920. The maximized flag comes
  // through together with the normal position.
  const auto fitted = fitWindowPlace({{2000, 100, 1000, 700}, true}, screens, 900, 600);
  ASSERT_TRUE(fitted.position.has_value());
  EXPECT_EQ(fitted.position->first, 2000);
  EXPECT_TRUE(fitted.maximized);
  // The same place after the second screen was unplugged is out of reach.
  EXPECT_FALSE(fitWindowPlace({{2000, 100, 1000, 700}, true}, kOneScreen, 900, 600).position);
}

}  // namespace
}  // namespace velumo
