// Saving pictures of the screen (with a stand-in for the system), and the screen search as the
// steps run it: where there is no screen the steps say so; where there is one (the Windows
// build under Wine), a piece of the real screen saved as a file is found where it was taken.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "actions/screen/screen.h"
#include "engine/dispatch.h"
#include "lib/picture/bmp.h"
#include "lib/search/capture.h"
#include "lib/search/screen.h"
#include "platform/fs.h"
#include "platform/screen.h"
#include "run/run.h"
#include "vars_fixture.h"

namespace {

using picture::Colour;
using picture::Pixels;
using picture::rgb;
using search::Rect;

Pixels gradient(int w, int h) {
  Pixels p;
  p.resize(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) p.data[size_t(y) * size_t(w) + size_t(x)] = rgb(x * 16, y * 16, (x + y) * 8);
  return p;
}

// A screen of 64 x 48 pixels, one window and one list view; records what is asked of it.
class FakeSystem final : public search::CaptureSystem {
 public:
  int bits = 24;
  Pixels screen = gradient(64, 48);
  mutable std::vector<std::string> calls;
  mutable Rect grabbed;
  mutable Pixels clipboard;
  mutable std::string file_path, file;

  int screen_width() const override { return screen.width; }
  int screen_height() const override { return screen.height; }
  bool window_rect(uintptr_t window, Rect* r) const override {
    if (window != 7 && window != 9) return false;
    *r = window == 7 ? Rect{10, 5, 30, 25} : Rect{0, 0, 4, 4};
    return true;
  }
  bool is_listview(uintptr_t window) const override { return window == 9; }
  bool grab(const Rect& a, Pixels* out, int* depth, std::string*) const override {
    calls.push_back("grab");
    grabbed = a;
    out->resize(a.right - a.left, a.bottom - a.top);
    for (int y = 0; y < out->height; ++y)
      for (int x = 0; x < out->width; ++x)
        out->data[size_t(y) * size_t(out->width) + size_t(x)] = screen.at(a.left + x, a.top + y);
    *depth = bits;
    return true;
  }
  bool grab_listview(uintptr_t, Pixels* out, int* depth, std::string*) const override {
    calls.push_back("listview");
    *out = gradient(4, 12);  // taller than the window: the rows out of sight too
    *depth = bits;
    return true;
  }
  void repaint() const override { calls.push_back("repaint"); }
  void sleep_ms(uint32_t ms) const override { calls.push_back("sleep " + std::to_string(ms)); }
  Colour shadow_colour() const override { return 0x808080; }
  bool to_clipboard(const Pixels& p, int, std::string*) const override {
    calls.push_back("clipboard");
    clipboard = p;
    return true;
  }
  bool write_file(const std::string& path, std::string_view bytes, std::string*) const override {
    calls.push_back("write");
    file_path = path;
    file.assign(bytes);
    return true;
  }
};

Pixels decoded(const std::string& file) {
  picture::Picture p;
  EXPECT_TRUE(picture::decode_bmp(file, &p));
  return p.pixels;
}

TEST(Capture, AreaIsTheWindowTheRectangleOrTheScreen) {
  FakeSystem sys;
  Rect wide{40, 30, 20, 10}, thin{5, 5, 6, 40}, none{3, 3, 3, 3};
  struct Case {
    uintptr_t window;
    const Rect* area;
    Rect expected;
  } cases[] = {
      {7, &wide, {10, 5, 30, 25}},  // the window wins
      {0, &wide, {20, 10, 40, 30}}, // corners put in order
      {0, &thin, {0, 0, 64, 48}},   // one pixel wide: the whole screen
      {0, &none, {0, 0, 64, 48}},
      {0, nullptr, {0, 0, 64, 48}},
      {12345, nullptr, {0, 0, 64, 48}},  // no such window
  };
  for (const Case& c : cases) {
    search::CaptureRequest q;
    q.window = c.window;
    q.area = c.area;
    EXPECT_EQ(search::capture_area(q, sys), c.expected) << c.window;
  }
}

TEST(Capture, WritesABitmapFileAtTheDisplaysDepth) {
  for (int bits : {16, 24, 32}) {
    FakeSystem sys;
    sys.bits = bits;
    search::CaptureRequest q;
    q.window = 7;
    q.path = "shot.bmp";
    std::string error;
    ASSERT_TRUE(search::save_screen_image(q, &error, sys)) << error;
    EXPECT_EQ(sys.file_path, "shot.bmp");
    ASSERT_GT(sys.file.size(), 54u);
    EXPECT_EQ(uint8_t(sys.file[28]), bits) << "bits per pixel in the header";
    Pixels back = decoded(sys.file);
    ASSERT_EQ(back.width, 20);
    ASSERT_EQ(back.height, 20);
    // 16-bit files keep the top 5 bits of each channel.
    Colour keep = bits == 16 ? 0xF8F8F8 : 0xFFFFFF;
    for (int y = 0; y < 20; ++y)
      for (int x = 0; x < 20; ++x) ASSERT_EQ(back.at(x, y), sys.screen.at(10 + x, 5 + y) & keep) << bits;
  }
}

TEST(Capture, BorderRepaintClipboardAndListViews) {
  FakeSystem sys;
  search::CaptureRequest q;
  q.repaint = true;
  q.border = true;
  q.window = 9;  // a list view: captured whole
  std::string error;
  ASSERT_TRUE(search::save_screen_image(q, &error, sys));
  EXPECT_EQ(sys.calls, (std::vector<std::string>{"repaint", "sleep 250", "listview", "clipboard"}));
  ASSERT_EQ(sys.clipboard.width, 4);
  ASSERT_EQ(sys.clipboard.height, 12);
  Pixels inner = gradient(4, 12);
  for (int y = 0; y < 12; ++y)
    for (int x = 0; x < 4; ++x) {
      bool edge = x == 0 || y == 0 || x == 3 || y == 11;
      EXPECT_EQ(sys.clipboard.at(x, y), edge ? 0x808080u : inner.at(x, y)) << x << "," << y;
    }
}

// ---------------------------------------------------------------------------------------
// The steps

class ScreenSteps : public VarsFixture {
 protected:
  static bool has_screen() { return platform::screen::screen_size().width > 0; }

  int run(std::string_view action, std::string_view text, std::string_view options = {},
          std::vector<std::string_view> values = {}) {
    script::free_document(kSlot);
    catalogue_family(action);
    script::Step& s = add(action, family_, text);
    doc().set(s.options, options);
    for (size_t i = 0; i < values.size(); ++i) doc().set(s.value[i], values[i]);
    doc().set(s.output, "Variable");
    doc().set(s.output_target, "%found");
    s.has_output = true;
    s.run_count = 1;
    run::clear_step_error();
    return engine::dispatch_step(kSlot, 0, *script::step_at(kSlot, 0));
  }

  void catalogue_family(std::string_view action) {
    family_ = action.substr(0, 3) == "IF " ? 14 : action.substr(0, 5) == "Wait " ? 7 : 6;
  }

  int family_ = 6;
};

TEST_F(ScreenSteps, WithoutAScreenTheStepsSaySo) {
  if (has_screen()) GTEST_SKIP() << "this system has a screen";
  for (std::string_view action : {"IF Pixel Equals", "IF Image is Visible", "IF Pixel is Visible"}) {
    run(action, "FF0000", "Quick", {"10,10"});
    EXPECT_EQ(run::step_error(), "Reading the screen is not available on this platform") << action;
    EXPECT_TRUE(run::step_fault()) << action;
  }
}

TEST_F(ScreenSteps, APieceOfTheScreenIsFoundWhereItWasTaken) {
  if (!has_screen()) GTEST_SKIP() << "no screen here";
  Pixels screen;
  ASSERT_TRUE(search::capture_screen(&screen, false, nullptr));
  // A piece of the top-left corner, saved as a file: found at 0,0, the first place searched.
  Pixels piece;
  piece.resize(12, 9);
  for (int y = 0; y < 9; ++y)
    for (int x = 0; x < 12; ++x) piece.data[size_t(y) * 12 + size_t(x)] = screen.at(x, y);
  std::string folder = platform::fs::temp_folder();
  std::string path = folder + "screen_steps_corner.bmp";
  ASSERT_TRUE(platform::fs::write_file(path, picture::bmp_file(12, 9, 24, picture::pixels_to_dib(piece, 24))));

  EXPECT_EQ(run("IF Image is Visible", path, "Quick"), run::kSuccess) << run::step_error();
  EXPECT_EQ(variable("found"), "0, 0");
  // A list stops at the first picture found; one that does not exist fails the search.
  EXPECT_EQ(run("IF Image is Visible", "nothing-here.bmp ; " + path, "Quick"), run::kFailure);
  EXPECT_EQ(run::step_error(), "Unable to open file 'nothing-here.bmp'");
  // A rectangle smaller than the picture finds nothing; a percentage of 500 counts as 100.
  EXPECT_EQ(run("IF Image is Visible", path, "Quick", {"", "0,0", "5,5"}), run::kFailure);
  EXPECT_EQ(run("IF Image is Visible", path, "Quick", {"", "", "", "500"}), run::kSuccess);
  // A damaged file and an empty picture are simply not found.
  ASSERT_TRUE(platform::fs::write_file(path, "BM not a bitmap"));
  EXPECT_EQ(run("IF Image is Visible", path, "Quick"), run::kFailure);
  ASSERT_TRUE(platform::fs::write_file(path, picture::bmp_file(0, 0, 24, "")));
  EXPECT_EQ(run("IF Image is Visible", path, "Quick"), run::kFailure);
  platform::fs::remove_file(path);

  // The single-pixel test compares one pixel with the colour text.
  Colour at = screen.at(3, 4);
  char colour[8];
  std::snprintf(colour, sizeof colour, "%02X%02X%02X", picture::red(at), picture::green(at), picture::blue(at));
  EXPECT_EQ(run("IF Pixel is Visible", colour, "Quick", {"", "3,4", "3,4"}), run::kSuccess);
  EXPECT_EQ(variable("found"), "3, 4");
  EXPECT_EQ(run("IF Pixel Equals", colour, "Quick", {"3,4"}), run::kSuccess);
  EXPECT_NE(log_text().find(std::string("    #") + colour + " = " + colour), std::string::npos);
  // A colour text that is no colour is black.
  EXPECT_EQ(run("IF Pixel Equals", "no colour", "Quick", {"3,4"}) == run::kSuccess, at == 0);
}

}  // namespace
