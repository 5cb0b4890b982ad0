// Opening the screen where there is none.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/platform.h"

namespace {

TEST(ScreenTest, WithoutADisplayTheScreenDoesNotOpen) {
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    unsetenv("SDL_VIDEODRIVER");
    static ScreenRaster raster;
    EXPECT_NE(ScreenOpen(&raster), 0);
    ScreenClose();  // harmless after a failed open
}

}  // namespace
