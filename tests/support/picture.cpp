// PNG pictures of the raster: see picture.h.
#include "support/picture.h"

#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "platform/pc_machine.h"

namespace {

// The colour a pixel shows: colour 0 takes the look of the background colour.
Rgb Shown(const ScreenRaster& raster, int x, int y) {
    int c = raster.pixel[y][x] & 15;
    return PcColour(c == 0 ? raster.background : c);
}

struct FileCloser {
    void operator()(FILE* f) const { std::fclose(f); }
};

}  // namespace

Rgb PcColour(int colour) {
    const PcRgb& c = kPcPalette[colour & 15];
    return {c.r, c.g, c.b};
}

bool WriteRasterPng(const ScreenRaster& raster, const std::string& path) {
    std::unique_ptr<FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
    if (!file) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png == nullptr) return false;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file.get());
    png_set_IHDR(png, info, kScreenWidth, kScreenHeight, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<png_byte> row(kScreenWidth * 3);
    for (int y = 0; y < kScreenHeight; ++y) {
        for (int x = 0; x < kScreenWidth; ++x) {
            Rgb c = Shown(raster, x, y);
            row[x * 3] = c.r;
            row[x * 3 + 1] = c.g;
            row[x * 3 + 2] = c.b;
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

bool ReadRasterPng(const std::string& path, ScreenRaster* raster) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
    image.format = PNG_FORMAT_RGB;
    if (image.width != kScreenWidth || image.height != kScreenHeight) {
        png_image_free(&image);
        return false;
    }
    std::vector<png_byte> rgb(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) return false;
    // Each pixel is read as the first colour number with its look, so blue comes back as 1 and
    // only true black as 0; colour 0 must then look black, or a black pixel would pass for blue.
    raster->background = 0;
    for (int y = 0; y < kScreenHeight; ++y) {
        for (int x = 0; x < kScreenWidth; ++x) {
            const png_byte* p = &rgb[(y * kScreenWidth + x) * 3];
            int found = -1;
            for (int c = 0; c < 16 && found < 0; ++c)
                if (kPcPalette[c].r == p[0] && kPcPalette[c].g == p[1] && kPcPalette[c].b == p[2]) found = c;
            if (found < 0) return false;
            raster->pixel[y][x] = static_cast<uint8_t>(found);
        }
    }
    raster->changed_count = 0;
    return true;
}

std::string FirstDifference(const ScreenRaster& a, const ScreenRaster& b) {
    for (int y = 0; y < kScreenHeight; ++y) {
        for (int x = 0; x < kScreenWidth; ++x) {
            Rgb ca = Shown(a, x, y), cb = Shown(b, x, y);
            if (ca.r != cb.r || ca.g != cb.g || ca.b != cb.b) {
                char text[160];
                std::snprintf(text, sizeof text, "first difference at (%d, %d): colour %d shown as %d,%d,%d vs colour %d shown as %d,%d,%d",
                              x, y, a.pixel[y][x], ca.r, ca.g, ca.b, b.pixel[y][x], cb.r, cb.g, cb.b);
                return text;
            }
        }
    }
    return "";
}

std::string GoldenPath(const std::string& name) { return std::string(UEGO_SOURCE_DIR) + "/tests/golden/" + name + ".png"; }

bool MatchesGolden(const ScreenRaster& raster, const std::string& name, std::string* why) {
    std::string path = GoldenPath(name);
    const char* update = std::getenv("UEGO_UPDATE_GOLDEN");
    if (update != nullptr && update[0] == '1') {
        if (!WriteRasterPng(raster, path)) {
            *why = "cannot write " + path;
            return false;
        }
        return true;
    }
    auto golden = std::make_unique<ScreenRaster>();
    if (!ReadRasterPng(path, golden.get())) {
        *why = "cannot read golden picture " + path + " (UEGO_UPDATE_GOLDEN=1 writes it)";
        WriteRasterPng(raster, path.substr(0, path.size() - 4) + ".actual.png");
        return false;
    }
    std::string diff = FirstDifference(raster, *golden);
    if (diff.empty()) return true;
    std::string actual = path.substr(0, path.size() - 4) + ".actual.png";
    WriteRasterPng(raster, actual);
    *why = name + ": " + diff + "; the actual picture is in " + actual;
    return false;
}
