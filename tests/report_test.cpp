// The printed report on the simulated printer, alone and inside the running program.
#include "print/report.h"

#include <gtest/gtest.h>

#include <string>

#include "app/display_loop.h"
#include "app/program.h"
#include "link/frame_receiver.h"
#include "measure/reading.h"
#include "platform/virtual/virtual_platform.h"

namespace {

const std::string kLines[7] = {
    "****************************************\r\n",
    "          UEGO AIR FUEL RATIO\r\n",
    "    \r\n",
    "    Lambda = 1.00\r\n",
    "    Air Fuel Ratio  = 14.70\r\n",
    "        \r\n",
    "        \r\n",
};

std::string Lines(int from, int through) {
    std::string s;
    for (int i = from; i <= through; ++i) s += kLines[i - 1];
    return s;
}

class ReportTest : public ::testing::Test {
protected:
    void SetUp() override {
        VirtualReset();
        ResetReportState();
        ResetFrameReceiverState();
        ReportLambda = 1.0;
        ReportAfr = 14.7;
    }
};

TEST_F(ReportTest, WorkingPrinterGetsTheSevenLinesByteForByte) {
    PrintReport();
    EXPECT_EQ(VirtualPrinterBytes(), Lines(1, 7));
    EXPECT_EQ(VirtualPrinterLinesAttempted(), 7);
    EXPECT_EQ(VirtualBellCount(), 0);
    EXPECT_FALSE(PrintAborted);
}

TEST_F(ReportTest, FirstFailingLineEndsTheReportWithOneBeep) {
    struct Case {
        int failing_line;
        int attempted;
    };
    for (Case c : {Case{1, 1}, Case{4, 4}, Case{7, 7}}) {
        SetUp();
        VirtualPrinterFail(c.failing_line);
        PrintReport();
        EXPECT_EQ(VirtualBellCount(), 1) << c.failing_line;
        EXPECT_EQ(VirtualPrinterLinesAttempted(), c.attempted) << c.failing_line;
        EXPECT_EQ(VirtualPrinterBytes(), Lines(1, c.failing_line - 1)) << c.failing_line;
        EXPECT_TRUE(PrintAborted);
    }
}

TEST_F(ReportTest, EachReportStartsAfreshAfterAFailure) {
    VirtualPrinterFail(3, 3);
    PrintReport();
    PrintReport();
    EXPECT_EQ(VirtualBellCount(), 1);
    EXPECT_EQ(VirtualPrinterBytes(), Lines(1, 2) + Lines(1, 7));
    EXPECT_FALSE(PrintAborted);
}

TEST_F(ReportTest, TwoReportsFollowEachOtherDirectly) {
    PrintReport();
    PrintReport();
    EXPECT_EQ(VirtualPrinterBytes(), Lines(1, 7) + Lines(1, 7));
}

TEST_F(ReportTest, NumbersHaveTwoDecimalsRoundedHalfAwayFromZero) {
    struct Case {
        double value;
        const char* text;
    };
    const Case cases[] = {{0, "0.00"},     {0.68, "0.68"},  {1.0, "1.00"},     {10, "10.00"},  {22, "22.00"},
                          {0.125, "0.13"}, {0.375, "0.38"}, {-0.125, "-0.13"}, {2.675, "2.67"}};
    for (const Case& c : cases) {
        ReportLambda = c.value;
        EXPECT_EQ(ReportLine(4), std::string("    Lambda = ") + c.text + "\r\n") << c.value;
    }
}

TEST_F(ReportTest, ValuesFollowTheReadoutAndWarmUpLeavesThem) {
    struct Case {
        uint8_t afr;
        const char* lambda;
        const char* ratio;
    };
    // The warm-up frame follows a reading unlike its own clamped value (22.0), so that it shows
    // the reading kept rather than one taken.
    const Case cases[] = {{147, "1.00", "14.70"}, {0xFE, "1.00", "14.70"}, {148, "1.00", "14.80"},
                          {146, "0.99", "14.60"}, {0, "0.68", "10.00"},    {250, "1.49", "22.00"}};
    for (const Case& c : cases) {
        Frame[2] = c.afr;
        FollowReading();
        EXPECT_EQ(ReportLine(4), std::string("    Lambda = ") + c.lambda + "\r\n") << int(c.afr);
        EXPECT_EQ(ReportLine(5), std::string("    Air Fuel Ratio  = ") + c.ratio + "\r\n") << int(c.afr);
    }
}

class ReportInProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        VirtualReset();
        ResetProgramState();
    }
};

TEST_F(ReportInProgramTest, BeforeAnyReadingBothValuesAreZero) {
    VirtualKeys(0, "P");
    VirtualKey(100, kEscKey);
    EXPECT_EQ(RunProgram(), 0);
    EXPECT_NE(VirtualPrinterBytes().find("    Lambda = 0.00\r\n    Air Fuel Ratio  = 0.00\r\n"), std::string::npos);
}

TEST_F(ReportInProgramTest, ReportIsTheSameInBothModesAndChangesNoMode) {
    VirtualSendFrames(0, {0x22, 0x94, 0xC8, 0x81}, 5000);  // 14.8
    VirtualKey(1000, 'p');
    VirtualKey(2000, 'L');
    VirtualKey(3000, 'P');
    VirtualKey(4000, kEscKey);
    EXPECT_EQ(RunProgram(), 0);
    const std::string one =
        "****************************************\r\n          UEGO AIR FUEL RATIO\r\n    \r\n"
        "    Lambda = 1.00\r\n    Air Fuel Ratio  = 14.80\r\n        \r\n        \r\n";
    EXPECT_EQ(VirtualPrinterBytes(), one + one);
    EXPECT_TRUE(LambdaMode);
}

TEST_F(ReportInProgramTest, DeadPrinterBeepsOncePerReportAndTheDisplayGoesOn) {
    VirtualSendFrames(0, {0x22, 0x93, 0xC8, 0x82}, 5000);
    VirtualPrinterFail(1);
    VirtualKeys(1000, "PPP");
    VirtualKey(4000, kEscKey);
    EXPECT_EQ(RunProgram(), 0);
    EXPECT_EQ(VirtualBellCount(), 3);
    EXPECT_EQ(VirtualPrinterLinesAttempted(), 3);
    EXPECT_GT(VirtualBytesTaken(), 4 * 20) << "frames kept being read after the failures";
}

}  // namespace
