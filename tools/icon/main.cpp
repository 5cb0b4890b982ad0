// uego-icon: draws the desktop icon with the display's own surface and font, so that the icon
// looks like the display itself: a reading in white on the blue screen over a chart trace.
//   uego-icon DIR     writes DIR/uego-display-N.png for N = 48, 64, 128 and 256
// The icons are checked in under packaging/icons; a test draws them again and compares, so a
// change of the font shows there. Sizes are drawn whole, never scaled, to stay sharp.
#include <png.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

#include "display/surface.h"
#include "platform/pc_machine.h"

namespace {

constexpr int kBlue = kPcBlue, kWhite = kPcWhite;
constexpr int kSizes[] = {48, 64, 128, 256};

void DrawIcon(int n) {
    ResetSurface();
    SetFillColour(kBlue);
    FillBar(0, 0, n - 1, n - 1);

    const int s = std::max(1, n * 7 / 8 / 32);  // "14.7" is four 8-pixel cells wide
    SetTextSize(s);
    SetPenColour(kWhite);
    DrawText((n - 32 * s) / 2, n / 2 - 8 * s - n / 16, "14.7");

    // Idle, rich under load, cruise, lean on overrun: the drive the chart shows most.
    const int trace[][2] = {{1, 5}, {3, 5}, {4, 7}, {6, 7}, {7, 4}, {9, 4}, {10, 2}, {12, 2}};
    SetLineMode(LineStyle::kSolid, n >= 128 ? 3 : 1);
    for (size_t i = 1; i < std::size(trace); ++i) {
        DrawLine(trace[i - 1][0] * n / 13, n * 5 / 8 + trace[i - 1][1] * n / 32, trace[i][0] * n / 13,
                 n * 5 / 8 + trace[i][1] * n / 32);
    }
}

bool WriteIcon(int n, const std::string& path) {
    std::vector<png_byte> rgb(static_cast<size_t>(n) * n * 3);
    for (int y = 0; y < n; ++y) {
        for (int x = 0; x < n; ++x) {
            const PcRgb& c = PcShownLook(Surface.raster.pixel[y][x], Surface.raster.background);
            png_byte* p = &rgb[(static_cast<size_t>(y) * n + x) * 3];
            p[0] = c.r;
            p[1] = c.g;
            p[2] = c.b;
        }
    }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(n);
    image.height = static_cast<png_uint_32>(n);
    image.format = PNG_FORMAT_RGB;
    return png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), 0, nullptr) != 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "Usage: uego-icon DIR\n");
        return 2;
    }
    for (int n : kSizes) {
        const std::string path = std::string(argv[1]) + "/uego-display-" + std::to_string(n) + ".png";
        DrawIcon(n);
        if (!WriteIcon(n, path)) {
            std::fprintf(stderr, "uego-icon: %s: cannot write\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
