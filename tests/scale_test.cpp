// The picture placed in outputs of any size and scaled into them.
#include "window/scale.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/pc_machine.h"
#include "support/rng.h"

namespace {

constexpr uint32_t kUnwritten = 0xDEADBEEF;

std::string Text(PixelRect r) {
    return "{" + std::to_string(r.x) + ", " + std::to_string(r.y) + ", " + std::to_string(r.w) + ", " +
           std::to_string(r.h) + "}";
}

bool operator==(PixelRect a, PixelRect b) { return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h; }

struct Palette {
    uint32_t look[16];
};

Palette PcLooks() {
    Palette p;
    for (int c = 0; c < 16; ++c) p.look[c] = PcLookWord(kPcPalette[c]);
    return p;
}

// A picture of colour numbers; the high bits of each byte are noise the scaler must ignore.
struct Picture {
    int w, h;
    std::vector<uint8_t> pix;
    uint8_t At(int x, int y) const { return pix[static_cast<size_t>(y) * w + x] & 15; }
};

Picture Noise(int w, int h, uint64_t seed) {
    Rng rng{seed};
    Picture p{w, h, std::vector<uint8_t>(static_cast<size_t>(w) * h)};
    for (uint8_t& b : p.pix) b = rng.Byte();
    return p;
}

struct Output {
    int w, h;
    std::vector<uint32_t> px;
    uint32_t At(int x, int y) const { return px[static_cast<size_t>(y) * w + x]; }
};

Output Blank(int w, int h) { return {w, h, std::vector<uint32_t>(static_cast<size_t>(w) * h, kUnwritten)}; }

PixelRect Scale(const Picture& pic, PixelRect area, PixelRect place, Output* out) {
    static const Palette looks = PcLooks();
    return ScalePicture(pic.pix.data(), pic.w, pic.h, pic.w, looks.look, area, place, out->px.data(), out->w, out->h,
                        out->w);
}

PixelRect WholeOf(const Picture& pic) { return {0, 0, pic.w, pic.h}; }

int Channel(uint32_t xrgb, int shift) { return static_cast<int>((xrgb >> shift) & 0xFF); }

TEST(PlacePictureTest, PanelsAndWindows) {
    struct Case {
        int out_w, out_h;
        bool whole;
        PixelRect want;
    } cases[] = {
        // Full screen: the height filled on 5:3, 16:9 and 3:2 panels, the width on 4:3 and taller.
        {800, 480, false, {80, 0, 640, 480}},
        {1024, 600, false, {112, 0, 800, 600}},
        {1280, 720, false, {160, 0, 960, 720}},
        {1920, 1080, false, {240, 0, 1440, 1080}},
        {480, 320, false, {26, 0, 427, 320}},
        {1280, 800, false, {106, 0, 1067, 800}},
        {640, 480, false, {0, 0, 640, 480}},
        {1024, 768, false, {0, 0, 1024, 768}},
        {480, 800, false, {0, 220, 480, 360}},
        // Odd sizes: rounded to the nearest pixel, the odd one left over on the right or below.
        {641, 481, false, {0, 0, 641, 481}},
        {1023, 601, false, {111, 0, 801, 601}},
        {3, 2, false, {0, 0, 3, 2}},
        {1, 1, false, {0, 0, 1, 1}},
        // Whole scales: the largest that fits, at least 1, cropped centred when 1 does not fit.
        {800, 480, true, {80, 0, 640, 480}},
        {1280, 720, true, {320, 120, 640, 480}},
        {1920, 1080, true, {320, 60, 1280, 960}},
        {1400, 1050, true, {60, 45, 1280, 960}},
        {1281, 961, true, {0, 0, 1280, 960}},
        {1279, 959, true, {319, 239, 640, 480}},
        {480, 320, true, {-80, -80, 640, 480}},
        {479, 319, true, {-80, -80, 640, 480}},
        {1, 1, true, {-319, -239, 640, 480}},
        // Nothing to place on.
        {0, 480, false, {0, 0, 0, 0}},
        {640, -1, true, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        const PixelRect got = PlacePicture(640, 480, c.out_w, c.out_h, c.whole);
        EXPECT_TRUE(got == c.want) << c.out_w << " x " << c.out_h << (c.whole ? " whole" : " fit") << ": " << Text(got)
                                   << " where " << Text(c.want) << " is expected";
    }
    EXPECT_EQ(PlacePicture(0, 480, 800, 600, false).w, 0) << "no picture";
}

// The box filter worked out in doubles: the exact share of each picture pixel in an output
// pixel, and whether the output pixel covers one colour only; exact, when given, the channels
// before rounding.
uint32_t ReferencePixel(const Picture& pic, PixelRect place, int ox, int oy, bool* plain, double* exact = nullptr) {
    const double sx = static_cast<double>(pic.w) / place.w, sy = static_cast<double>(pic.h) / place.h;
    const double x0 = (ox - place.x) * sx, x1 = x0 + sx, y0 = (oy - place.y) * sy, y1 = y0 + sy;
    double sum[3] = {0, 0, 0};
    int first = -1;
    *plain = true;
    for (int y = static_cast<int>(y0); y < pic.h && y < y1; ++y) {
        for (int x = static_cast<int>(x0); x < pic.w && x < x1; ++x) {
            const double share = (std::min<double>(x + 1, x1) - std::max<double>(x, x0)) *
                                 (std::min<double>(y + 1, y1) - std::max<double>(y, y0)) / (sx * sy);
            if (share <= 1e-12) continue;
            const PcRgb& c = kPcPalette[pic.At(x, y)];
            sum[0] += share * c.r, sum[1] += share * c.g, sum[2] += share * c.b;
            if (first >= 0 && first != pic.At(x, y)) *plain = false;
            first = pic.At(x, y);
        }
    }
    if (exact != nullptr) std::copy(sum, sum + 3, exact);
    return uint32_t(std::lround(sum[0])) << 16 | uint32_t(std::lround(sum[1])) << 8 | uint32_t(std::lround(sum[2]));
}

// The panel sizes at a tenth: the same scales on a picture small enough to check by reference.
struct Panel {
    int out_w, out_h;
};
constexpr Panel kSmallPanels[] = {{80, 48}, {102, 60}, {128, 72}, {192, 108}, {48, 32}, {128, 80}, {37, 23}};

TEST(ScalePictureTest, EveryScaleIsTheExactAreaAverage) {
    const Picture pic = Noise(64, 48, 1);
    for (const Panel& panel : kSmallPanels) {
        const PixelRect place = PlacePicture(pic.w, pic.h, panel.out_w, panel.out_h, false);
        Output out = Blank(panel.out_w, panel.out_h);
        const PixelRect written = Scale(pic, WholeOf(pic), place, &out);
        EXPECT_TRUE(written == place) << panel.out_w << " x " << panel.out_h << ": " << Text(written);
        int worst = 0, plain_wrong = 0;
        for (int y = place.y; y < place.y + place.h; ++y) {
            for (int x = place.x; x < place.x + place.w; ++x) {
                bool plain;
                const uint32_t want = ReferencePixel(pic, place, x, y, &plain), got = out.At(x, y);
                int off = 0;
                for (int shift : {0, 8, 16}) off = std::max(off, std::abs(Channel(got, shift) - Channel(want, shift)));
                worst = std::max(worst, off);
                plain_wrong += plain && got != want;
            }
        }
        EXPECT_LE(worst, 1) << panel.out_w << " x " << panel.out_h << ": channels off by " << worst;
        EXPECT_EQ(plain_wrong, 0) << panel.out_w << " x " << panel.out_h << ": pixels of one colour not kept exactly";
    }
}

// A blend whose exact value is a whole number is drawn as that number. Black and white edges
// across and down, at scales that split a pixel in thirds and fifths: a third of white is 85
// exactly, which weights cut short instead of rounded draw as 86.
TEST(ScalePictureTest, WholeBlendsAreDrawnExactly) {
    Picture pic{30, 30, std::vector<uint8_t>(900)};
    for (int y = 0; y < pic.h; ++y)
        for (int x = 0; x < pic.w; ++x) pic.pix[static_cast<size_t>(y) * pic.w + x] = (x / 2 + y / 3) % 2 ? 15 : 0;
    for (const int place_n : {40, 20, 50, 18, 36, 12}) {
        const PixelRect place = {0, 0, place_n, place_n};
        Output out = Blank(place_n, place_n);
        Scale(pic, WholeOf(pic), place, &out);
        int wrong = 0, whole = 0;
        std::string first;
        for (int y = 0; y < place_n; ++y) {
            for (int x = 0; x < place_n; ++x) {
                bool plain;
                double exact[3];
                ReferencePixel(pic, place, x, y, &plain, exact);
                if (plain || std::abs(exact[0] - std::round(exact[0])) > 1e-9) continue;
                ++whole;
                const int got = Channel(out.At(x, y), 16);
                if (got == static_cast<int>(std::lround(exact[0]))) continue;
                if (wrong++ == 0)
                    first = " first at (" + std::to_string(x) + ", " + std::to_string(y) + "): " + std::to_string(got) +
                            " where " + std::to_string(std::lround(exact[0])) + " is exact";
            }
        }
        EXPECT_GT(whole, 0) << "30 to " << place_n << " has no whole blends to check";
        EXPECT_EQ(wrong, 0) << "30 to " << place_n << ": " << wrong << " of " << whole << " whole blends off;" << first;
    }
}

TEST(ScalePictureTest, WholeScalesArePixelReplication) {
    const Picture pic = Noise(64, 48, 2);
    const Palette looks = PcLooks();
    const PixelRect places[] = {{0, 0, 64, 48}, {5, 3, 128, 96}, {2, 1, 192, 144}, {1, 0, 128, 144}, {-7, -5, 64, 48}};
    for (const PixelRect& place : places) {
        Output out = Blank(200, 150);
        Scale(pic, WholeOf(pic), place, &out);
        long wrong = 0;
        for (int y = std::max(place.y, 0); y < std::min(place.y + place.h, out.h); ++y)
            for (int x = std::max(place.x, 0); x < std::min(place.x + place.w, out.w); ++x)
                wrong += out.At(x, y) !=
                         looks.look[pic.At((x - place.x) * pic.w / place.w, (y - place.y) * pic.h / place.h)];
        EXPECT_EQ(wrong, 0) << Text(place);
    }
}

// Outputs at several scales, each holding its placement with a margin of unwritten pixels
// around it, or cropped by the output's edges.
std::vector<PixelRect> PlacesOn(int out_w, int out_h, int pic_w, int pic_h) {
    std::vector<PixelRect> places;
    for (int k10 : {10, 15, 20, 22, 7, 13}) places.push_back({3, 2, pic_w * k10 / 10, pic_h * k10 / 10});
    places.push_back({-pic_w / 3, -pic_h / 4, pic_w * 3 / 2, pic_h * 3 / 2});
    places.push_back({out_w - pic_w, out_h - pic_h / 2, pic_w * 3 / 2, pic_h * 3 / 2});
    places.push_back({-5, -3, pic_w, pic_h});
    return places;
}

TEST(ScalePictureTest, AreaByAreaInAnyOrderEqualsTheWholePicture) {
    // The picture changes area by area; each change is scaled alone, in a shuffled order, over
    // the output of the picture before: the result is the final picture scaled whole.
    Rng rng{3};
    for (const PixelRect& place : PlacesOn(170, 130, 64, 48)) {
        Picture pic = Noise(64, 48, 4);
        Output step = Blank(170, 130), whole = Blank(170, 130);
        Scale(pic, WholeOf(pic), place, &step);
        std::vector<PixelRect> areas;
        for (int i = 0; i < 12; ++i) {
            PixelRect a = {rng.Below(64), rng.Below(48), 1 + rng.Below(10), 1 + rng.Below(10)};
            if (i == 0) a = {0, 0, 1, 1};
            if (i == 1) a = {60, 38, 4, 10};
            for (int y = a.y; y < std::min(a.y + a.h, pic.h); ++y)
                for (int x = a.x; x < std::min(a.x + a.w, pic.w); ++x)
                    pic.pix[static_cast<size_t>(y) * pic.w + x] = rng.Byte();
            areas.push_back(a);
        }
        for (size_t i = areas.size(); i > 1; --i) std::swap(areas[i - 1], areas[rng.Below(static_cast<int>(i))]);
        for (const PixelRect& a : areas) Scale(pic, a, place, &step);
        Scale(pic, WholeOf(pic), place, &whole);
        long wrong = 0;
        for (size_t i = 0; i < whole.px.size(); ++i) wrong += step.px[i] != whole.px[i];
        EXPECT_EQ(wrong, 0) << Text(place);
    }
}

TEST(ScalePictureTest, AnAreaWritesExactlyThePixelsItInfluencesInsideThePlaceAndTheOutput) {
    // The area painted white, then black: every pixel that changes lies in the rectangle
    // returned, every pixel of that rectangle is written, nothing else is written, and each
    // edge row and column of it does change (it is no larger than it must be).
    Picture pic = Noise(64, 48, 5);
    const PixelRect areas[] = {{20, 10, 4, 10}, {0, 0, 1, 1}, {63, 47, 1, 1}, {0, 0, 64, 48}, {30, 20, 1, 7}};
    for (const PixelRect& place : PlacesOn(170, 130, pic.w, pic.h)) {
        for (const PixelRect& a : areas) {
            const std::string what = Text(a) + " at " + Text(place);
            Output painted[2] = {Blank(170, 130), Blank(170, 130)};
            PixelRect written[2];
            for (int k = 0; k < 2; ++k) {
                for (int y = a.y; y < a.y + a.h; ++y)
                    for (int x = a.x; x < a.x + a.w; ++x) pic.pix[static_cast<size_t>(y) * pic.w + x] = k == 0 ? 15 : 0;
                written[k] = Scale(pic, a, place, &painted[k]);
            }
            ASSERT_TRUE(written[0] == written[1]) << what;
            const PixelRect r = written[0];
            if (r.w == 0 || r.h == 0) {
                // Only an area on the part that the output's edge crops off reaches nothing.
                EXPECT_TRUE(place.x < 0 || place.y < 0 || place.x + place.w > 170 || place.y + place.h > 130) << what;
                EXPECT_EQ(std::count(painted[0].px.begin(), painted[0].px.end(), kUnwritten),
                          static_cast<long>(painted[0].px.size()))
                    << what;
                continue;
            }
            EXPECT_GE(r.x, std::max(place.x, 0)) << what;
            EXPECT_GE(r.y, std::max(place.y, 0)) << what;
            EXPECT_LE(r.x + r.w, std::min(place.x + place.w, 170)) << what;
            EXPECT_LE(r.y + r.h, std::min(place.y + place.h, 130)) << what;
            long unwritten_inside = 0, written_outside = 0;
            std::vector<bool> row_changes(r.h), column_changes(r.w);
            for (int y = 0; y < 130; ++y) {
                for (int x = 0; x < 170; ++x) {
                    const bool inside = x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h;
                    const uint32_t white = painted[0].At(x, y), black = painted[1].At(x, y);
                    if (!inside) {
                        written_outside += white != kUnwritten || black != kUnwritten;
                        continue;
                    }
                    unwritten_inside += white == kUnwritten || black == kUnwritten;
                    if (white != black) row_changes[y - r.y] = column_changes[x - r.x] = true;
                }
            }
            EXPECT_EQ(unwritten_inside, 0) << what;
            EXPECT_EQ(written_outside, 0) << what;
            // An edge the output's border cut off changes too: only what is shown is counted.
            EXPECT_TRUE(row_changes.front() && row_changes.back()) << what << ": written " << Text(r);
            EXPECT_TRUE(column_changes.front() && column_changes.back()) << what << ": written " << Text(r);
        }
    }
}

TEST(ScalePictureTest, ACroppedPlacementShowsThePartOfTheWholeOneOnTheOutput) {
    // The same placement on an output large enough for all of it, and on one that cuts it on
    // every side: the cut output is the window of the large one.
    const Picture pic = Noise(64, 48, 6);
    for (int k10 : {10, 15, 7, 22}) {
        const int w = pic.w * k10 / 10, h = pic.h * k10 / 10;
        Output large = Blank(w, h), cut = Blank(w - 13, h - 9);
        Scale(pic, WholeOf(pic), {0, 0, w, h}, &large);
        const PixelRect written = Scale(pic, WholeOf(pic), {-6, -4, w, h}, &cut);
        EXPECT_TRUE(written == (PixelRect{0, 0, w - 13, h - 9})) << k10 << ": " << Text(written);
        long wrong = 0;
        for (int y = 0; y < cut.h; ++y)
            for (int x = 0; x < cut.w; ++x) wrong += cut.At(x, y) != large.At(x + 6, y + 4);
        EXPECT_EQ(wrong, 0) << "scale " << k10 / 10.0;
    }
}

TEST(ScalePictureTest, NothingToWrite) {
    const Picture pic = Noise(64, 48, 7);
    struct Case {
        PixelRect area, place;
        const char* why;
    } cases[] = {
        {{64, 0, 5, 5}, {0, 0, 96, 72}, "an area right of the picture"},
        {{-5, -5, 5, 5}, {0, 0, 96, 72}, "an area above and left of it"},
        {{10, 10, 0, 3}, {0, 0, 96, 72}, "an empty area"},
        {{0, 0, 64, 48}, {0, 0, 0, 72}, "an empty placement"},
        {{0, 0, 64, 48}, {100, 0, 96, 72}, "a placement right of the output"},
        {{0, 0, 64, 48}, {-96, -72, 96, 72}, "a placement above and left of it"},
        {{0, 0, 10, 10}, {-30, 0, 96, 72}, "an area on the cropped part"},
    };
    for (const Case& c : cases) {
        Output out = Blank(100, 80);
        const PixelRect r = Scale(pic, c.area, c.place, &out);
        EXPECT_TRUE(r.w == 0 || r.h == 0) << c.why << ": " << Text(r);
        EXPECT_EQ(std::count(out.px.begin(), out.px.end(), kUnwritten), static_cast<long>(out.px.size())) << c.why;
    }
}

}  // namespace
