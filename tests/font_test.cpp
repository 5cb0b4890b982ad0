// The built-in font as a whole: every printable character at the sizes the program uses and
// a few more, pinned by a picture that a person has looked at.
#include <gtest/gtest.h>

#include <string>

#include "display/surface.h"
#include "platform/virtual/virtual_platform.h"
#include "support/picture.h"

namespace {

// Draws text from (x, y), wrapping to a new line of cells at the right edge.
int DrawWrapped(int y, int size, const std::string& text) {
    SetTextSize(size);
    const int cell = 8 * size, per_line = (kScreenWidth - 16) / cell;
    for (size_t i = 0; i < text.size(); i += static_cast<size_t>(per_line)) {
        DrawText(8, y, text.substr(i, static_cast<size_t>(per_line)));
        y += cell + 4;
    }
    return y + 6;
}

TEST(FontTest, EveryPrintableCharacterAtSizesOneTwoThreeAndTwelve) {
    VirtualReset();
    ResetSurface();
    ASSERT_EQ(OpenSurface(), 0);
    SetBackground(1);
    SetPenColour(15);
    std::string printable;
    for (int c = 32; c <= 126; ++c) printable += static_cast<char>(c);
    int y = 6;
    y = DrawWrapped(y, 1, printable);
    SetPenColour(14);
    y = DrawWrapped(y, 2, printable);
    SetPenColour(15);
    y = DrawWrapped(y, 3, printable.substr(1));
    SetPenColour(15);
    DrawWrapped(y, 12, "14.7  1.00");  // six cells a line: 14.7, then 1.00
    std::string why;
    EXPECT_TRUE(MatchesGolden(Surface.raster, "font-sheet", &why)) << why;
}

}  // namespace
