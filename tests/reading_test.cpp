// Reading conversion: readout value, digits, chart value and supply voltage for every byte.
#include "measure/reading.h"

#include <gtest/gtest.h>

#include <cmath>

#include "link/frame_receiver.h"

namespace {

class ReadingTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetReadingState();
        ResetFrameReceiverState();
        LambdaMode = false;
        ChartValue = kStartChartValue;
    }

    static void Convert(uint8_t afr, bool lambda) {
        Frame[2] = afr;
        LambdaMode = lambda;
        ConvertReading();
    }
};

TEST_F(ReadingTest, TellingRowsInBothUnits) {
    struct Row {
        int afr;
        int afr_value, d1, d2, d3, chart, lambda_value, l1, l2, l3;
    };
    const Row rows[] = {
        {0, 100, 1, 0, 0, 100, 68, 0, 6, 8},    {99, 100, 1, 0, 0, 100, 68, 0, 6, 8},
        {100, 100, 1, 0, 0, 100, 68, 0, 6, 8},  {101, 101, 1, 0, 1, 101, 68, 0, 6, 8},
        {136, 136, 1, 3, 6, 136, 92, 0, 9, 2},  {146, 146, 1, 4, 6, 146, 99, 0, 9, 9},
        {147, 147, 1, 4, 7, 147, 100, 1, 0, 0}, {148, 148, 1, 4, 8, 148, 100, 1, 0, 0},
        {170, 170, 1, 7, 0, 170, 115, 1, 1, 5}, {200, 200, 2, 0, 0, 200, 136, 1, 3, 6},
        {220, 220, 2, 2, 0, 220, 149, 1, 4, 9}, {221, 220, 2, 2, 0, 221, 149, 1, 4, 9},
        {250, 220, 2, 2, 0, 250, 149, 1, 4, 9}, {251, 220, 2, 2, 0, 250, 149, 1, 4, 9},
        {254, 220, 0, 0, 0, 250, 149, 0, 0, 0}, {255, 220, 2, 2, 0, 250, 149, 1, 4, 9},
    };
    for (const Row& r : rows) {
        Convert(static_cast<uint8_t>(r.afr), false);
        EXPECT_EQ(DisplayValue, r.afr_value) << "byte " << r.afr;
        EXPECT_EQ(Digits[1] * 100 + Digits[2] * 10 + Digits[3], r.d1 * 100 + r.d2 * 10 + r.d3) << "byte " << r.afr;
        EXPECT_EQ(ChartValue, r.chart) << "byte " << r.afr;
        Convert(static_cast<uint8_t>(r.afr), true);
        EXPECT_EQ(DisplayValue, r.lambda_value) << "byte " << r.afr;
        EXPECT_EQ(Digits[1], r.l1) << "byte " << r.afr;
        EXPECT_EQ(Digits[2], r.l2) << "byte " << r.afr;
        EXPECT_EQ(Digits[3], r.l3) << "byte " << r.afr;
        EXPECT_EQ(ChartValue, r.chart) << "byte " << r.afr;
    }
}

// The integer forms against the floating-point steps, for every input byte.
TEST_F(ReadingTest, IntegerFormsEqualTheFloatingPointStepsForEveryByte) {
    for (int afr = 0; afr <= 255; ++afr) {
        for (bool lambda : {false, true}) {
            Convert(static_cast<uint8_t>(afr), lambda);
            int value = afr > 220 ? 220 : afr < 100 ? 100 : afr;
            if (lambda) value = static_cast<int>(std::trunc(value / 147.0 * 100.0));
            int d1 = static_cast<int>(std::trunc(value / 100.0));
            int rem = value - 100 * d1;
            int d2 = static_cast<int>(std::trunc(rem / 10.0));
            int d3 = rem - 10 * d2;
            if (afr == 0xFE) d1 = d2 = d3 = 0;
            ASSERT_EQ(DisplayValue, value) << afr;
            ASSERT_EQ(Digits[1], d1) << afr;
            ASSERT_EQ(Digits[2], d2) << afr;
            ASSERT_EQ(Digits[3], d3) << afr;
        }
    }
}

TEST_F(ReadingTest, SupplyTenthsEqualTheFloatingPointRuleForEveryByte) {
    for (int raw = 0; raw <= 255; ++raw) {
        double product = raw * 0.019607843 * 3.2 * 10.0;
        double tenths = std::round(product);  // halves away from zero
        ASSERT_EQ(SupplyTenths(static_cast<uint8_t>(raw)), static_cast<int>(tenths)) << raw;
        ASSERT_EQ(SupplyVolts(static_cast<uint8_t>(raw)), tenths / 10.0) << raw;
    }
    const int telling[][2] = {{0, 0},    {1, 1},     {2, 1},     {50, 31},   {51, 32},   {100, 63},
                              {128, 80}, {190, 119}, {200, 125}, {204, 128}, {220, 138}, {255, 160}};
    for (auto& t : telling) EXPECT_EQ(SupplyTenths(static_cast<uint8_t>(t[0])), t[1]) << t[0];
}

TEST_F(ReadingTest, PreviousChartValueFollowsConversionsOnly) {
    Convert(150, false);
    EXPECT_EQ(PrevChartValue, kStartChartValue) << "the first conversion starts the trace at 14.7";
    Convert(0xFE, false);
    EXPECT_EQ(PrevChartValue, 150);
    Convert(120, true);
    EXPECT_EQ(PrevChartValue, 250) << "a warm-up frame charts as 25.0";
}

// The tools read frames of their own: what they show of a frame is what the display shows
// when that frame is the current one, and the current frame is left as it was.
TEST_F(ReadingTest, AFrameOfItsOwnReadsAsTheDisplayReadsTheCurrentFrame) {
    Frame = SensorFrame{};
    Frame[1] = kStartByte;
    Frame[2] = 0xFE;
    Frame[3] = 7;
    const SensorFrame current = Frame;
    for (int afr = 0; afr <= 255; ++afr) {
        for (int supply : {0, 199, 255}) {
            SensorFrame own = current;
            own[2] = static_cast<uint8_t>(afr);
            own[3] = static_cast<uint8_t>(supply);
            const double afr_shown = ReadoutAfr(own), lambda_shown = ReadoutLambda(own);
            const double volts_shown = FrameSupplyVolts(own);
            const bool warming = SensorWarmingUp(own);
            EXPECT_EQ(Frame, current) << "byte " << afr;

            Frame = own;
            Convert(static_cast<uint8_t>(afr), false);
            EXPECT_EQ(afr_shown, DisplayValue / 10.0) << "byte " << afr;
            Convert(static_cast<uint8_t>(afr), true);
            EXPECT_EQ(lambda_shown, DisplayValue / 100.0) << "byte " << afr;
            EXPECT_EQ(warming, SensorWarmingUp()) << "byte " << afr;
            EXPECT_EQ(volts_shown, FrameSupplyVolts()) << "byte " << afr << " supply " << supply;
            Frame = current;
        }
    }
}

}  // namespace
