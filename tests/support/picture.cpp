// PNG pictures of the raster and their comparison: see picture.h.
#include "support/picture.h"

#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "platform/pc_machine.h"
#include "support/files.h"

namespace {

struct FileCloser {
    void operator()(FILE* f) const { std::fclose(f); }
};

// One RGB picture, row after row.
using RgbPicture = std::vector<png_byte>;

bool WriteRgbPng(const png_byte* rgb, int width, int height, const std::string& path) {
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
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) png_write_row(png, rgb + static_cast<size_t>(y) * width * 3);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return std::fflush(file.get()) == 0;
}

void Put(RgbPicture& rgb, int x, int y, Rgb c) {
    png_byte* p = &rgb[(static_cast<size_t>(y) * kScreenWidth + x) * 3];
    p[0] = c.r, p[1] = c.g, p[2] = c.b;
}

bool Inside(const Area& a, int x, int y) { return x >= a.x1 && x <= a.x2 && y >= a.y1 && y <= a.y2; }

bool Looked(const PictureCheck& check, int x, int y) {
    bool within = false;
    for (const Area& a : check.within) within = within || Inside(a, x, y);
    for (const Area& e : check.except) within = within && !Inside(e, x, y);
    return within;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    for (size_t at = 0; at < text.size();) {
        const size_t end = std::min(text.find('\n', at), text.size());
        lines.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return lines;
}

bool Same(Rgb a, Rgb b) { return a.r == b.r && a.g == b.g && a.b == b.b; }

Rgb Scaled(Rgb c, int divisor) {
    return {static_cast<uint8_t>(c.r / divisor), static_cast<uint8_t>(c.g / divisor),
            static_cast<uint8_t>(c.b / divisor)};
}

std::string Colour(const ScreenRaster& r, int x, int y) {
    const Rgb c = ShownRgb(r, x, y);
    char text[48];
    std::snprintf(text, sizeof text, "colour %d (%d,%d,%d)", r.pixel[y][x], c.r, c.g, c.b);
    return text;
}

}  // namespace

Rgb ShownRgb(const ScreenRaster& raster, int x, int y) {
    const PcRgb& look = PcShownLook(raster.pixel[y][x], raster.background);
    return {look.r, look.g, look.b};
}

std::string PictureDifference(const ScreenRaster& actual, const ScreenRaster& expected, const PictureCheck& check,
                              const std::string& keep) {
    long wrong = 0;
    std::string first;
    RgbPicture diff(static_cast<size_t>(kScreenWidth) * kScreenHeight * 3);
    for (int y = 0; y < kScreenHeight; ++y) {
        for (int x = 0; x < kScreenWidth; ++x) {
            const Rgb want = ShownRgb(expected, x, y);
            if (!Looked(check, x, y)) {
                Put(diff, x, y, Scaled(want, 6));
                continue;
            }
            const bool same =
                Same(ShownRgb(actual, x, y), want) && (!check.numbers || actual.pixel[y][x] == expected.pixel[y][x]);
            Put(diff, x, y, same ? Scaled(want, 3) : Rgb{255, 0, 0});
            if (same) continue;
            if (wrong++ == 0)
                first = "pixel (" + std::to_string(x) + ", " + std::to_string(y) + ") is " + Colour(actual, x, y) +
                        " where " + Colour(expected, x, y) + " is expected";
        }
    }
    if (wrong == 0) return "";
    std::string text = first + "; " + std::to_string(wrong) + " pixel" + (wrong == 1 ? "" : "s") + " wrong";
    if (!keep.empty()) {
        std::error_code ignored;
        std::filesystem::create_directories(std::filesystem::path(keep).parent_path(), ignored);
        const std::string actual_path = keep + ".actual.png", diff_path = keep + ".diff.png";
        if (WriteRasterPng(actual, actual_path) && WriteRgbPng(diff.data(), kScreenWidth, kScreenHeight, diff_path)) {
            text += "\n  actual picture: " + actual_path + "\n  differences (red): " + diff_path;
        } else {
            text += "\n  (could not write " + actual_path + " or " + diff_path + ")";
        }
    }
    return text;
}

bool WriteRasterPng(const ScreenRaster& raster, const std::string& path) {
    RgbPicture rgb(static_cast<size_t>(kScreenWidth) * kScreenHeight * 3);
    for (int y = 0; y < kScreenHeight; ++y)
        for (int x = 0; x < kScreenWidth; ++x) Put(rgb, x, y, ShownRgb(raster, x, y));
    return WriteRgbPng(rgb.data(), kScreenWidth, kScreenHeight, path);
}

bool WriteScreenshotPng(const Screenshot& shot, const std::string& path) {
    static_assert(sizeof(Rgb) == 3, "the pixels are the PNG's rows as they stand");
    if (shot.width <= 0 || shot.height <= 0 || shot.pixels.size() != static_cast<size_t>(shot.width) * shot.height)
        return false;
    return WriteRgbPng(reinterpret_cast<const png_byte*>(shot.pixels.data()), shot.width, shot.height, path);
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
    RgbPicture rgb(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) return false;
    // Each pixel is read as the first colour number with its look, so blue comes back as 1 and
    // only true black as 0; colour 0 must then look black, or a black pixel would pass for blue.
    raster->background = 0;
    for (int y = 0; y < kScreenHeight; ++y) {
        for (int x = 0; x < kScreenWidth; ++x) {
            const png_byte* p = &rgb[(static_cast<size_t>(y) * kScreenWidth + x) * 3];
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

bool ReadScreenshotPng(const std::string& path, Screenshot* shot) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
    image.format = PNG_FORMAT_RGB;
    RgbPicture rgb(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) return false;
    shot->width = static_cast<int>(image.width);
    shot->height = static_cast<int>(image.height);
    shot->pixels.resize(rgb.size() / 3);
    for (size_t i = 0; i < shot->pixels.size(); ++i) shot->pixels[i] = {rgb[i * 3], rgb[i * 3 + 1], rgb[i * 3 + 2]};
    return true;
}

std::string PlacedPictureDifference(const Screenshot& shot, const ScreenRaster& expected, const Placement& placement,
                                    const PictureCheck& check) {
    const int k = placement.scale;
    long wrong = 0;
    std::string first;
    for (int y = 0; y < shot.height; ++y) {
        for (int x = 0; x < shot.width; ++x) {
            const int rx = (x - placement.left) / k, ry = (y - placement.top) / k;
            const bool on_picture =
                x >= placement.left && y >= placement.top && rx < kScreenWidth && ry < kScreenHeight;
            if (on_picture && !Looked(check, rx, ry)) continue;
            const Rgb want = on_picture ? ShownRgb(expected, rx, ry) : Rgb{0, 0, 0};
            const Rgb seen = shot.pixels[static_cast<size_t>(y) * shot.width + x];
            if (Same(seen, want)) continue;
            if (wrong++ == 0) {
                char text[160];
                std::snprintf(
                    text, sizeof text, "screen pixel (%d, %d) is (%d,%d,%d) where (%d,%d,%d) is expected (%s)", x, y,
                    seen.r, seen.g, seen.b, want.r, want.g, want.b,
                    on_picture ? ("picture pixel (" + std::to_string(rx) + ", " + std::to_string(ry) + ")").c_str()
                               : "a black border");
                first = text;
            }
        }
    }
    if (wrong == 0) return "";
    return first + "; " + std::to_string(wrong) + " pixel" + (wrong == 1 ? "" : "s") + " wrong";
}

std::string ShotDifference(const Screenshot& seen, const Screenshot& want, const std::vector<Area>& skip) {
    if (seen.width != want.width || seen.height != want.height)
        return "the screenshot is " + std::to_string(seen.width) + " x " + std::to_string(seen.height) + " where " +
               std::to_string(want.width) + " x " + std::to_string(want.height) + " is expected";
    long wrong = 0;
    std::string first;
    for (int y = 0; y < seen.height; ++y) {
        for (int x = 0; x < seen.width; ++x) {
            if (std::any_of(skip.begin(), skip.end(), [x, y](const Area& a) { return Inside(a, x, y); })) continue;
            const size_t i = static_cast<size_t>(y) * seen.width + x;
            if (Same(seen.pixels[i], want.pixels[i])) continue;
            if (wrong++ == 0) {
                char text[128];
                std::snprintf(text, sizeof text, "pixel (%d, %d) is (%d,%d,%d) where (%d,%d,%d) is expected", x, y,
                              seen.pixels[i].r, seen.pixels[i].g, seen.pixels[i].b, want.pixels[i].r, want.pixels[i].g,
                              want.pixels[i].b);
                first = text;
            }
        }
    }
    if (wrong == 0) return "";
    return first + "; " + std::to_string(wrong) + " pixel" + (wrong == 1 ? "" : "s") + " wrong";
}

bool FindPicture(const Screenshot& shot, const ScreenRaster& expected, const PictureCheck& check,
                 Placement* placement) {
    // Most places fail at their first few pixels, so trying every one is quick enough.
    for (int top = 0; top + kScreenHeight <= shot.height; ++top) {
        for (int left = 0; left + kScreenWidth <= shot.width; ++left) {
            bool same = true;
            for (int y = 0; y < kScreenHeight && same; ++y)
                for (int x = 0; x < kScreenWidth && same; ++x)
                    same =
                        !Looked(check, x, y) || Same(shot.pixels[static_cast<size_t>(top + y) * shot.width + left + x],
                                                     ShownRgb(expected, x, y));
            if (same) {
                *placement = {1, left, top};
                return true;
            }
        }
    }
    return false;
}

std::string KeepStem(const std::string& name) {
    std::error_code ignored;
    std::filesystem::create_directories(UEGO_TEST_PICTURES_DIR, ignored);
    return std::string(UEGO_TEST_PICTURES_DIR) + "/" + name;
}

bool UpdatingGoldens() {
    const char* update = std::getenv("UEGO_UPDATE_GOLDEN");
    return update != nullptr && update[0] == '1';
}

std::string GoldenPath(const std::string& name) { return std::string(UEGO_SOURCE_DIR) + "/tests/golden/" + name; }

bool MatchesGolden(const ScreenRaster& raster, const std::string& name, std::string* why) {
    const std::string stem = GoldenPath(name), path = stem + ".png";
    if (UpdatingGoldens()) {
        if (WriteRasterPng(raster, path)) return true;
        *why = "cannot write " + path;
        return false;
    }
    auto golden = std::make_unique<ScreenRaster>();
    if (!ReadRasterPng(path, golden.get())) {
        WriteRasterPng(raster, stem + ".actual.png");
        *why = "cannot read golden picture " + path + " (UEGO_UPDATE_GOLDEN=1 writes it); the actual picture is in " +
               stem + ".actual.png";
        return false;
    }
    *why = PictureDifference(raster, *golden, {}, stem);
    if (why->empty()) {
        std::remove((stem + ".actual.png").c_str());
        std::remove((stem + ".diff.png").c_str());
        return true;
    }
    *why = name + ": " + *why;
    return false;
}

bool MatchesGoldenPng(const std::string& png, const std::string& name, std::string* why) {
    const std::string stem = GoldenPath(name), path = stem + ".png", kept = stem + ".actual.png";
    Screenshot actual, golden;
    if (!ReadScreenshotPng(png, &actual)) {
        *why = "cannot read " + png;
        return false;
    }
    if (UpdatingGoldens()) {
        if (WriteScreenshotPng(actual, path)) return true;
        *why = "cannot write " + path;
        return false;
    }
    if (!ReadScreenshotPng(path, &golden)) {
        WriteScreenshotPng(actual, kept);
        *why = "cannot read golden picture " + path + " (UEGO_UPDATE_GOLDEN=1 writes it); the actual picture is in " +
               kept;
        return false;
    }
    *why = ShotDifference(actual, golden, {});
    if (why->empty()) {
        std::remove(kept.c_str());
        return true;
    }
    WriteScreenshotPng(actual, kept);
    *why = name + ": " + *why + "; the actual picture is in " + kept;
    return false;
}

uint64_t RasterChecksum(const ScreenRaster& raster) {
    uint64_t h = 0xCBF29CE484222325ull;
    auto add = [&h](uint8_t b) { h = (h ^ b) * 0x100000001B3ull; };
    for (const auto& row : raster.pixel)
        for (uint8_t p : row) add(p);
    add(raster.background);
    return h;
}

bool MatchesTextFile(const std::string& text, const std::string& path, std::string* why) {
    const std::string actual = path + ".actual";
    if (UpdatingGoldens()) {
        if (WriteWholeFile(path, text)) return true;
        *why = "cannot write " + path;
        return false;
    }
    const std::string golden = ReadWholeFile(path);
    if (golden == text) {
        std::remove(actual.c_str());
        return true;
    }
    WriteWholeFile(actual, text);
    if (golden.empty()) {
        *why = "cannot read " + path + " (UEGO_UPDATE_GOLDEN=1 writes it); the actual text is in " + actual;
        return false;
    }
    const std::vector<std::string> want = Lines(golden), got = Lines(text);
    size_t i = 0;
    while (i < want.size() && i < got.size() && want[i] == got[i]) ++i;
    auto at = [i](const std::vector<std::string>& lines) {
        return i < lines.size() ? "\"" + lines[i] + "\"" : "the end";
    };
    *why = path + ": line " + std::to_string(i + 1) + " is " + at(got) + " where " + at(want) +
           " is expected; the actual text is in " + actual;
    return false;
}

bool MatchesGoldenText(const std::string& text, const std::string& name, std::string* why) {
    return MatchesTextFile(text, GoldenPath(name), why);
}
