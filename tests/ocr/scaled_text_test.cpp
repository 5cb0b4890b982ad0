// The display's own pictures scaled to the panels people put in cars, read back by OCR: the
// big digits, the unit, the supply voltage, its caption and the title must read exactly at
// every size; on 480 x 320, where the small texts are 5 pixels tall, all but the unit caption.
//
// Each screen is drawn by the real program on the simulated machine, scaled whole onto a black
// panel and kept as a PNG (build/test-pictures/scaled-*.png). For tesseract each text is cut
// out of that PNG with a margin of its background (the scaled pixels as they are), then turned
// dark on light and brought to the letter size it reads best (see Ocr).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "app/display_loop.h"
#include "app/program.h"
#include "display/live.h"
#include "display/surface.h"
#include "link/sensor_line.h"
#include "measure/number_text.h"
#include "measure/reading.h"
#include "platform/pc_machine.h"
#include "platform/virtual/virtual_platform.h"
#include "support/files.h"
#include "support/frames.h"
#include "support/picture.h"
#include "support/process.h"
#include "window/scale.h"

namespace {

constexpr double kFrameMs = 4 * kVirtualByteNs / 1e6;

// One text of the picture: where it stands (corners included), what it must read, and how
// tesseract is to take it.
struct Text {
    std::string what;
    Area at;
    int letter_h;  // picture pixels
    std::string reads;
    const char* letters;  // the characters it may read as
    int psm;              // 7 a line, 6 a block of lines (the stacked unit letters)
    bool on_smallest;     // must read at 480 x 320 too
};

struct Screen {
    std::string name;
    std::unique_ptr<ScreenRaster> raster;
    std::vector<Text> texts;
};

const char* const kDigits = "0123456789.";
const char* const kCapitals = "ABCDEFGHIJKLMNOPQRSTUVWXYZ =()";

// The screen of the given units once the program has shown a steady reading: digits, trace,
// supply voltage and all.
Screen Draw(bool lambda, uint8_t afr, uint8_t supply) {
    VirtualReset();
    ResetProgramState();
    StartUp();
    EXPECT_TRUE(StartDisplay());
    VirtualSend(VirtualNowMs(), RepeatedFrames(FrameBytes(afr, supply), static_cast<size_t>(20000 / kFrameMs)));
    if (lambda) VirtualKey(VirtualNowMs(), 'L');
    // Past the first refresh in the chosen units: at most a pass for the key and six more.
    for (int pass = 0; pass < 14; ++pass) EXPECT_EQ(RunDisplayPass(), PassOutcome::kGoOn);
    EXPECT_EQ(LambdaMode, lambda);
    EXPECT_FALSE(Offline);

    Screen s;
    s.name = lambda ? "lambda" : "afr";
    s.raster = std::make_unique<ScreenRaster>(Surface.raster);
    const std::string d = IntToText(ShownDigits[1]), e = IntToText(ShownDigits[2]), f = IntToText(ShownDigits[3]);
    const std::string volts = RealToText(SupplyVolts(supply));
    const int volts_right = 590 + 8 * static_cast<int>(volts.size()) - 1;
    if (lambda) {
        s.texts = {
            {"digits", {100, 60, 495, 155}, 96, d + "." + e + f, kDigits, 7, true},
            {"unit", {510, 100, 605, 115}, 16, "LAMBDA", kCapitals, 7, true},
            {"caption", {266, 447, 313, 454}, 8, "LAMBDA", kCapitals, 7, false},
        };
    } else {
        s.texts = {
            {"digits", {100, 60, 495, 155}, 96, d + e + "." + f, kDigits, 7, true},
            {"unit", {520, 60, 543, 143}, 24, "A\nF\nR", kCapitals, 6, true},
            {"caption", {250, 447, 361, 454}, 8, "AIR FUEL RATIO", kCapitals, 7, false},
        };
    }
    s.texts.push_back({"supply", {590, 447, volts_right, 454}, 8, volts, kDigits, 7, true});
    s.texts.push_back({"supply caption", {480, 447, 583, 454}, 8, "SUPPLY VOLTS=", kCapitals, 7, true});
    s.texts.push_back({"title", {200, 20, 391, 35}, 16, "UEGO DISPLAY", kCapitals, 7, true});
    return s;
}

// The picture scaled whole onto a black panel of w x h, as full screen shows it.
Screenshot Panel(const ScreenRaster& raster, int w, int h) {
    uint32_t looks[16];
    for (int c = 0; c < 16; ++c) looks[c] = PcLookWord(PcShownLook(c, raster.background));
    std::vector<uint32_t> out(static_cast<size_t>(w) * h, 0);
    const PixelRect place = PlacePicture(kScreenWidth, kScreenHeight, w, h, false);
    ScalePicture(&raster.pixel[0][0], kScreenWidth, kScreenHeight, kScreenWidth, looks,
                 {0, 0, kScreenWidth, kScreenHeight}, place, out.data(), w, h, w);
    Screenshot shot{w, h, std::vector<Rgb>(out.size())};
    for (size_t i = 0; i < out.size(); ++i)
        shot.pixels[i] = {static_cast<uint8_t>(out[i] >> 16), static_cast<uint8_t>(out[i] >> 8),
                          static_cast<uint8_t>(out[i])};
    return shot;
}

// Where a rectangle of the picture lies on the panel: the panel pixels it reaches.
struct OnPanel {
    int x0, y0, x1, y1;  // x1 and y1 just past it
};

OnPanel Reached(const Screenshot& panel, const Area& at, int margin) {
    const PixelRect place = PlacePicture(kScreenWidth, kScreenHeight, panel.width, panel.height, false);
    auto to_x = [&](int x) { return place.x + static_cast<int>(static_cast<int64_t>(x) * place.w / kScreenWidth); };
    auto to_y = [&](int y) { return place.y + static_cast<int>(static_cast<int64_t>(y) * place.h / kScreenHeight); };
    return {std::max(0, to_x(at.x1 - margin)), std::max(0, to_y(at.y1 - margin)),
            std::min(panel.width, to_x(at.x2 + 1 + margin) + 1), std::min(panel.height, to_y(at.y2 + 1 + margin) + 1)};
}

// The panel's pixels of r, as they are.
Screenshot CutOut(const Screenshot& panel, const OnPanel& r) {
    Screenshot cut{r.x1 - r.x0, r.y1 - r.y0, {}};
    for (int y = r.y0; y < r.y1; ++y)
        for (int x = r.x0; x < r.x1; ++x) cut.pixels.push_back(panel.pixels[static_cast<size_t>(y) * panel.width + x]);
    return cut;
}

// The lines tesseract reads in a PNG, joined by "\n", blanks at either end dropped.
std::string Tesseract(const std::string& png, const Text& t) {
    const std::string base = png.substr(0, png.size() - 4);
    std::remove((base + ".txt").c_str());
    std::string output;
    // One thread: the tests run side by side on a shared machine.
    const int code = RunTool({"tesseract", png, base, "--dpi", "300", "--psm", std::to_string(t.psm), "-c",
                              std::string("tessedit_char_whitelist=") + t.letters},
                             {SearchPathEnv(), "OMP_THREAD_LIMIT=1"}, 60, &output);
    if (code != 0) return "(tesseract: " + std::to_string(code) + ": " + output + ")";
    const std::string text = ReadWholeFile(base + ".txt");
    std::string lines;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        while (!line.empty() && (line.back() == ' ' || line.back() == '\f' || line.back() == '\r')) line.pop_back();
        while (!line.empty() && line.front() == ' ') line.erase(0, 1);
        if (!line.empty()) lines += (lines.empty() ? "" : "\n") + line;
        at = end + 1;
    }
    return lines;
}

// What a cut-out whose letters stand letter_h pixels tall reads as. Tesseract reads light on
// blue badly, and these blocky seven-row letters best at 13 to 20 pixels, where it still takes
// an 8 for a 6 now and then, even on the picture unscaled. So the cut-out goes to it dark on
// light on a white border, at three letter heights (each pixel made a k x k block for the
// small texts, the big digits averaged down), and what two of them agree on counts; without
// such a majority, all three readings, as "a | b | c".
std::string Ocr(const std::string& png, int letter_h, const Text& t) {
    std::string readings[3];
    const int heights[3] = {13, 15, 20};
    for (int i = 0; i < 3; ++i) {
        const std::string prepared = png.substr(0, png.size() - 4) + ".ocr" + std::to_string(heights[i]) + ".png";
        std::vector<std::string> convert = {"convert", png, "-colorspace", "gray", "-negate", "-filter"};
        if (letter_h > 3 * heights[i]) {
            convert.insert(convert.end(), {"box", "-resize", std::to_string(100.0 * heights[i] / letter_h) + "%"});
        } else {
            const int k = std::max(1, (heights[i] + letter_h / 2) / letter_h);
            convert.insert(convert.end(), {"point", "-resize", std::to_string(k * 100) + "%"});
        }
        convert.insert(convert.end(), {"-bordercolor", "white", "-border", "10", prepared});
        std::string output;
        if (RunTool(convert, {SearchPathEnv()}, 60, &output) != 0) return "(convert: " + output + ")";
        readings[i] = Tesseract(prepared, t);
    }
    if (readings[0] == readings[1] || readings[0] == readings[2]) return readings[0];
    if (readings[1] == readings[2]) return readings[1];
    return readings[0] + " | " + readings[1] + " | " + readings[2];
}

struct PanelSize {
    int w, h;
};

void PrintTo(const PanelSize& p, std::ostream* os) { *os << p.w << "x" << p.h; }

class ScaledTextTest : public ::testing::TestWithParam<PanelSize> {};

TEST_P(ScaledTextTest, DigitsUnitAndSupplyVoltageRead) {
    const PanelSize size = GetParam();
    const bool smallest = size.h < 480;
    const std::string panel_name = std::to_string(size.w) + "x" + std::to_string(size.h);
    // Readings whose digits differ from each other, that tesseract reads on the picture
    // unscaled (the 640 x 480 panel): it takes a final 1 for a 4 (18.1, 1.41) there too.
    Screen screens[] = {Draw(false, 138, 221), Draw(true, 136, 230)};
    for (const Screen& s : screens) {
        const Screenshot panel = Panel(*s.raster, size.w, size.h);
        const PixelRect panel_place = PlacePicture(kScreenWidth, kScreenHeight, size.w, size.h, false);
        const std::string stem = KeepStem("scaled-" + s.name + "-" + panel_name);
        ASSERT_TRUE(WriteScreenshotPng(panel, stem + ".png")) << stem;
        for (const Text& t : s.texts) {
            std::string file = t.what;
            std::replace(file.begin(), file.end(), ' ', '-');
            const std::string crop = stem + "-" + file + ".png";
            // Room around the big digits (tesseract wants it); the small texts have neighbours.
            const int margin = t.letter_h > 16 ? 10 : 3;
            ASSERT_TRUE(WriteScreenshotPng(CutOut(panel, Reached(panel, t.at, margin)), crop)) << crop;
            const int letter_h = t.letter_h * panel_place.h / kScreenHeight;
            const std::string read = Ocr(crop, letter_h, t);
            if (smallest && !t.on_smallest) {
                std::printf("%s %s %s: reads \"%s\", not asked for here\n", panel_name.c_str(), s.name.c_str(),
                            t.what.c_str(), read.c_str());
                continue;
            }
            EXPECT_EQ(read, t.reads) << s.name << " " << t.what << " on " << panel_name << ", read from " << crop;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Panels, ScaledTextTest,
                         ::testing::Values(PanelSize{640, 480}, PanelSize{800, 480}, PanelSize{1024, 600},
                                           PanelSize{1280, 720}, PanelSize{1920, 1080}, PanelSize{480, 320}),
                         [](const ::testing::TestParamInfo<PanelSize>& info) {
                             return std::to_string(info.param.w) + "x" + std::to_string(info.param.h);
                         });

}  // namespace
