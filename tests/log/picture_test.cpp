// uego-log plot and screen: their pictures, checked against golden ones.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "log_run.h"
#include "support/files.h"
#include "support/picture.h"

namespace {

// The PNG the command writes is read back into a raster, and that raster, not the file's bytes, is
// what gets compared with the golden picture.
TEST(PlotTest, DriveMatchesItsGoldenPicture) {
    Scratch scratch;
    const std::string png = scratch.Path("drive.png");
    const LogRun run = RunLog({"plot", CorpusPath("drive.ucap"), "--width", "640", "-o", png});
    ASSERT_EQ(run.code, 0) << run.err;
    // On the heap, since the raster holds a whole picture's pixels, a lot for a stack frame.
    auto raster = std::make_unique<ScreenRaster>();
    ASSERT_TRUE(ReadRasterPng(png, raster.get()));
    std::string why;
    EXPECT_TRUE(MatchesGolden(*raster, "plot-drive", &why)) << why;
}

// The corpus drive's ECU log merged (as the README shows), and its oxygen sensor drawn over the
// mixture where the merge put its rows.
TEST(PlotTest, AMergedLogsChannelOverTheMixture) {
    Scratch scratch;
    const std::string merged = scratch.Path("merged.msl"), png = scratch.Path("merged.png");
    // This must succeed first: the plot below takes its --ecu log from the merged file written
    // here, not from drive-ecu.msl.
    ASSERT_EQ(
        RunLog({"merge", CorpusPath("drive.ucap"), CorpusPath("drive-ecu.msl"), "-o", merged, "--lag", "0.3"}).code, 0);
    const LogRun run =
        RunLog({"plot", CorpusPath("drive.ucap"), "--width", "640", "--ecu", merged, "--field", "EGO", "-o", png});
    ASSERT_EQ(run.code, 0) << run.err;
    auto raster = std::make_unique<ScreenRaster>();
    ASSERT_TRUE(ReadRasterPng(png, raster.get()));
    std::string why;
    EXPECT_TRUE(MatchesGolden(*raster, "plot-merged", &why)) << why;
}

// No golden picture here: the three files are compared byte for byte, which shows that the options
// change the output but not that the change is right.
TEST(PlotTest, AWindowAndLambdaDrawSomethingElse) {
    Scratch scratch;
    const std::string whole = scratch.Path("whole.png"), part = scratch.Path("part.png"),
                      lambda = scratch.Path("l.png");
    ASSERT_EQ(RunLog({"plot", CorpusPath("dropout.ucap"), "-w", "640", "-o", whole}).code, 0);
    // The bounds use both time forms: --from 1 is plain seconds and --to 0:04 is m:ss, so the
    // window runs from 1 s to 4 s.
    ASSERT_EQ(RunLog({"plot", CorpusPath("dropout.ucap"), "-w", "640", "--from", "1", "--to", "0:04", "-o", part}).code,
              0);
    ASSERT_EQ(RunLog({"plot", CorpusPath("dropout.ucap"), "-w", "640", "--lambda", "-o", lambda}).code, 0);
    const std::string a = ReadWholeFile(whole), b = ReadWholeFile(part), c = ReadWholeFile(lambda);
    // Without this, an empty first file would still differ from the other two and the checks below
    // would pass.
    EXPECT_FALSE(a.empty());
    EXPECT_NE(a, b);
    EXPECT_NE(a, c);
}

// A capture cut short ends in a frame at the very end of the recording: it belongs to the last
// column of the plot, not one past it.
TEST(PlotTest, ACaptureCutShortIsDrawnToItsLastColumn) {
    Scratch scratch;
    const std::string png = scratch.Path("torn.png");
    const LogRun run = RunLog({"plot", CorpusPath("torn.ucap"), "--width", "640", "-o", png});
    ASSERT_EQ(run.code, 0) << run.err;
    // A torn capture still exits with 0; only the warning tells of the damage.
    EXPECT_NE(run.err.find("torn.ucap: warning: "), std::string::npos) << run.err;
    auto raster = std::make_unique<ScreenRaster>();
    ASSERT_TRUE(ReadRasterPng(png, raster.get()));
    // Columns count from 0, so this is 623; the margin takes 624 to 639.
    constexpr int kLastColumn = 640 - 16 - 1;  // the plot's right margin is 16 pixels
    constexpr uint8_t kMixture = 14;
    bool drawn = false;
    // One pixel of the mixture's value in any of these 301 rows is enough, so the test doesn't
    // depend on the height of the last reading.
    for (int y = 28; y <= 328; ++y) drawn = drawn || raster->pixel[y][kLastColumn] == kMixture;
    EXPECT_TRUE(drawn) << "the last frame's reading in the last column";
}

TEST(ScreenTest, TheDisplaysPictureAtAMomentIsTheSameEveryTime) {
    Scratch scratch;
    struct Case {
        const char* capture;
        const char* at;
        bool lambda;
        const char* golden;
    };
    // 0:19.5 and 19.5 are the same moment of the same capture, so those two cases differ only in
    // --lambda.
    const Case kCases[] = {
        {"drive", "4", false, "screen-drive-warmup"},
        {"drive", "0:19.5", false, "screen-drive-running"},
        {"drive", "19.5", true, "screen-drive-lambda"},
        {"dropout", "3", false, "screen-dropout-offline"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.golden);
        const std::string png = scratch.Path(std::string(c.golden) + ".png");
        std::vector<std::string> args = {"screen", CorpusPath(std::string(c.capture) + ".ucap"), "--at", c.at, "-o",
                                         png};
        if (c.lambda) args.push_back("--lambda");
        const LogRun run = RunLog(args);
        // A failed run ends the whole test, later cases included, while a golden mismatch below
        // lets them go on.
        ASSERT_EQ(run.code, 0) << run.err;
        auto raster = std::make_unique<ScreenRaster>();
        ASSERT_TRUE(ReadRasterPng(png, raster.get()));
        std::string why;
        EXPECT_TRUE(MatchesGolden(*raster, c.golden, &why)) << why;
        // Read before the second run, which writes to the same path; read afterwards, the file
        // would be compared with itself.
        const std::string first = ReadWholeFile(png);
        ASSERT_EQ(RunLog(args).code, 0);
        EXPECT_EQ(ReadWholeFile(png), first) << "a second run gives the same picture";
    }
}

}  // namespace
