// P on the real program: the report lands in the printer file, byte for byte what the
// simulated printer gets; a printer that fails rings the bell once per report and the
// display goes on.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "e2e/real_program.h"
#include "e2e/virtual_run.h"

namespace {

constexpr double kStateSeconds = 5;

class PrinterTest : public RealProgramTest {
protected:
    void SetUp() override {
        RealProgramTest::SetUp();
        afr_picture_ = VirtualPicture(kSteadyFrame, "", 30);
        lambda_picture_ = VirtualPicture(kSteadyFrame, "L", 30);
        ASSERT_TRUE(afr_picture_ && lambda_picture_);
        sim_ = StartSim({"steady", "--afr", "14.7", "--volts", "12.5"});
        ASSERT_FALSE(sim_.device.empty());
    }

    // A reading shown: the report's values follow it from then on.
    void WaitForReading(Program& p) {
        const ScreenCheck reading = {"the air-fuel screen with 14.7", afr_picture_.get(), {kWholeScreen}, {kChartBand}};
        ASSERT_GE(WaitForScreen(p, reading, kStateSeconds), 0);
    }

    // The program on a printer that takes nothing (reader: the FIFO's, for the test to
    // close), showing its reading.
    Program StartOnStalledPrinter(int* reader) {
        const std::string fifo = Path("lpt1.fifo");
        *reader = StalledFifo(fifo);
        EXPECT_GE(*reader, 0);
        Program p = StartProgram(sim_.device, fifo);
        if (!p.window.empty()) WaitForReading(p);
        return p;
    }

    std::unique_ptr<ScreenRaster> afr_picture_, lambda_picture_;
    Sim sim_;
};

TEST_F(PrinterTest, ReportIsAppendedToThePrinterFileByteForByte) {
    const std::string report = VirtualReport(kSteadyFrame);
    ASSERT_NE(report.find("Air Fuel Ratio  = 14.70"), std::string::npos) << report;
    const std::string lpt1 = Path("lpt1.txt");
    const std::string earlier = "what an earlier run printed\r\n";
    ASSERT_TRUE(WriteWholeFile(lpt1, earlier));

    Program p = StartProgram(sim_.device, lpt1);
    ASSERT_FALSE(p.window.empty());
    ASSERT_NO_FATAL_FAILURE(WaitForReading(p));
    ASSERT_TRUE(Key(p, "p"));
    ASSERT_TRUE(WaitForFile(lpt1, earlier + report, kStateSeconds));
    ASSERT_TRUE(Key(p, "shift+p"));
    ASSERT_TRUE(WaitForFile(lpt1, earlier + report + report, kStateSeconds));
    ASSERT_TRUE(Key(p, "Escape"));
    EXPECT_EQ(ExitCode(p, kStateSeconds), 0);
    EXPECT_EQ(Visible(ReadWholeFile(p.out_path)), "") << "no bell for reports that printed";
}

TEST_F(PrinterTest, FailingPrinterRingsOncePerReportAndTheDisplayGoesOn) {
    const std::string fifo = Path("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const struct {
        const char* what;
        std::string path;
    } cases[] = {
        {"a full device", "/dev/full"},
        {"a FIFO nobody reads", fifo},
        {"a file in a missing directory", Path("no-such-dir/lpt1")},
    };
    const ScreenCheck lambda = {"the lambda screen with 1.00", lambda_picture_.get(), {kWholeScreen}, {kChartBand}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Program p = StartProgram(sim_.device, c.path);
        ASSERT_FALSE(p.window.empty());
        ASSERT_NO_FATAL_FAILURE(WaitForReading(p));
        ASSERT_TRUE(Key(p, "p"));
        ASSERT_TRUE(WaitForFile(p.out_path, "\a", kStateSeconds)) << "the bell is BEL on standard output";
        ASSERT_TRUE(Key(p, "p"));
        ASSERT_TRUE(WaitForFile(p.out_path, "\a\a", kStateSeconds)) << "each report tries afresh";
        ASSERT_TRUE(Key(p, "l"));
        ASSERT_GE(WaitForScreen(p, lambda, kStateSeconds), 0) << "the program still answers keys";
        ASSERT_TRUE(Key(p, "Escape"));
        EXPECT_EQ(ExitCode(p, kStateSeconds), 0);
        EXPECT_EQ(Visible(ReadWholeFile(p.out_path)), "\\x07\\x07");
    }
}

// A pipe that nobody drains, full already, handed over blocking as a shell's pipe is.
int StalledPipe(int ends[2]) {
    if (pipe2(ends, O_CLOEXEC) != 0) return -1;
    // Filled through a non-blocking description, which the program's must not be.
    fcntl(ends[1], F_SETFL, O_NONBLOCK);
    const std::string fill(4096, 'x');
    while (write(ends[1], fill.data(), fill.size()) > 0) {
    }
    while (write(ends[1], fill.data(), 1) > 0) {
    }
    fcntl(ends[1], F_SETFL, 0);
    return ends[1];
}

// Standard output and standard error pipes that nobody drains: a bell or a line on stderr
// (the devices named at start, the printer's failures) that waited for room there would stop
// the program for good, deaf to Esc and SIGTERM. They are dropped instead.
TEST_F(PrinterTest, BellAndMessagesIntoStalledOutputsAreDroppedAndTheDisplayGoesOn) {
    int out[2], err[2];
    ASSERT_GE(StalledPipe(out), 0);
    ASSERT_GE(StalledPipe(err), 0);
    Launch launch;
    launch.out_fd = out[1];
    launch.err_fd = err[1];
    Program p = StartProgram(sim_.device, "/dev/full", launch);
    close(out[1]);
    close(err[1]);
    ASSERT_FALSE(p.window.empty()) << "the line naming the devices must not hold up the start";
    ASSERT_NO_FATAL_FAILURE(WaitForReading(p));
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(Key(p, "p"));
    ASSERT_TRUE(Key(p, "l"));
    const ScreenCheck lambda = {"the lambda screen with 1.00", lambda_picture_.get(), {kWholeScreen}, {kChartBand}};
    EXPECT_GE(WaitForScreen(p, lambda, kStateSeconds), 0) << "the program still answers keys";
    ASSERT_TRUE(Key(p, "Escape"));
    EXPECT_EQ(ExitCode(p, kStateSeconds), 0);
    close(out[0]);
    close(err[0]);
}

constexpr double kWayOutSeconds = 1;  // Esc, a closed window, SIGTERM: in every state

// A report waiting for a printer that takes nothing must not keep the user's way out waiting.
TEST_F(PrinterTest, EveryWayOutEndsTheProgramAtOnceWhileAReportWaitsForThePrinter) {
    const std::string fifo = Path("lpt1.fifo");
    const int reader = StalledFifo(fifo);
    ASSERT_GE(reader, 0);
    const struct {
        const char* what;
        std::function<bool(Program&)> ask;
        int code;
    } cases[] = {
        {"Esc", [this](Program& p) { return Key(p, "Escape"); }, 0},
        {"SIGTERM", [](Program& p) { return kill(p.pid, SIGTERM) == 0; }, 0},
        {"the window asked to close", [this](Program& p) { return AskToClose(p); }, 0},
        {"Ctrl+C", [this](Program& p) { return Key(p, "ctrl+c"); }, 255},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Program p = StartProgram(sim_.device, fifo);
        ASSERT_FALSE(p.window.empty());
        ASSERT_NO_FATAL_FAILURE(WaitForReading(p));
        ASSERT_TRUE(Key(p, "p"));
        usleep(300000);  // the report's first line now waits for the printer
        const Clock::time_point asked = Clock::now();
        ASSERT_TRUE(c.ask(p));
        EXPECT_EQ(ExitCode(p, kStateSeconds), c.code);
        Report(std::string(c.what) + " until the end, a report waiting", SecondsSince(asked));
        EXPECT_LT(SecondsSince(asked), kWayOutSeconds);
    }
    close(reader);
}

// A row of P presses on a printer that took nothing: one wait in all, not one each, and one
// bell per report; then Esc ends it at once.
TEST_F(PrinterTest, PressesQueuedOnAStalledPrinterCostOneWaitAndRingOnceEach) {
    int reader = -1;
    Program p = StartOnStalledPrinter(&reader);
    ASSERT_FALSE(p.window.empty());
    ASSERT_FALSE(HasFailure());
    const Clock::time_point pressed = Clock::now();
    ASSERT_TRUE(Keys(p, std::vector<std::string>(5, "p")));
    // The first report's wait (2 s), then a pass for each of the others.
    ASSERT_TRUE(WaitForFile(p.out_path, "\a\a\a\a\a", 4)) << "a wait for each report";
    Report("five reports on a stalled printer", SecondsSince(pressed));
    const Clock::time_point asked = Clock::now();
    ASSERT_TRUE(Key(p, "Escape"));
    EXPECT_EQ(ExitCode(p, kStateSeconds), 0);
    EXPECT_LT(SecondsSince(asked), kWayOutSeconds);
    EXPECT_EQ(Visible(ReadWholeFile(p.out_path)), "\\x07\\x07\\x07\\x07\\x07");
    close(reader);
}

// Fifteen presses, as many as wait, then Esc: the way out must not wait behind them.
TEST_F(PrinterTest, EscAfterAFullBufferOfPressesOnAStalledPrinterEndsItAtOnce) {
    int reader = -1;
    Program p = StartOnStalledPrinter(&reader);
    ASSERT_FALSE(p.window.empty());
    ASSERT_FALSE(HasFailure());
    std::vector<std::string> keys(15, "p");
    keys.push_back("Escape");
    ASSERT_TRUE(Keys(p, keys));
    const Clock::time_point asked = Clock::now();
    EXPECT_EQ(ExitCode(p, kStateSeconds), 0);
    Report("Esc after 15 P on a stalled printer until the end", SecondsSince(asked));
    EXPECT_LT(SecondsSince(asked), kWayOutSeconds);
    close(reader);
}

}  // namespace
