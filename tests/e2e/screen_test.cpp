// The real program's window shows, pixel for pixel, what the simulated machine draws for the
// same state, and the unit keys switch it.
#include <gtest/gtest.h>

#include "e2e/real_program.h"
#include "e2e/virtual_run.h"

namespace {

constexpr double kStateSeconds = 5;

class ScreenTest : public RealProgramTest {};

TEST_F(ScreenTest, SilentLineGivesTheOfflinePictureInBothUnits) {
    // One byte that starts no frame, then nothing: the line stays silent whenever the
    // display opens it.
    const std::string one_byte = Path("one-byte.bin");
    ASSERT_TRUE(WriteWholeFile(one_byte, "\x55"));
    const Sim sim = StartSim({"replay", "--file", one_byte});
    ASSERT_FALSE(sim.device.empty());
    Program p = StartProgram(sim.device, Path("lpt1"));
    ASSERT_FALSE(p.window.empty());

    const auto afr = VirtualPicture({}, "", 3);
    const auto lambda = VirtualPicture({}, "L", 3);
    ASSERT_TRUE(afr && lambda);
    const ScreenCheck afr_offline = {"the air-fuel screen offline", afr.get()};
    const ScreenCheck lambda_offline = {"the lambda screen offline", lambda.get()};

    ASSERT_GE(WaitForScreen(p, afr_offline, kStateSeconds), 0);
    ASSERT_TRUE(Key(p, "l"));
    ASSERT_GE(WaitForScreen(p, lambda_offline, kStateSeconds), 0);
    ASSERT_TRUE(Key(p, "a"));
    ASSERT_GE(WaitForScreen(p, afr_offline, kStateSeconds), 0);
    ASSERT_TRUE(Key(p, "Escape"));
    EXPECT_EQ(ExitCode(p, kStateSeconds), 0);
}

TEST_F(ScreenTest, SteadyReadingShowsTheSameDigitsAndSupplyVoltage) {
    const Sim sim = StartSim({"steady", "--afr", "14.7", "--volts", "12.5"});
    ASSERT_FALSE(sim.device.empty());
    Program p = StartProgram(sim.device, Path("lpt1"));
    ASSERT_FALSE(p.window.empty());

    const auto expected = VirtualPicture(kSteadyFrame, "", 30);
    ASSERT_TRUE(expected);
    // Everything but the chart beyond its first segments: the digits, the supply voltage, no
    // offline indicator, the static picture.
    const ScreenCheck online = {"14.7 at 12.5 V", expected.get(), {kWholeScreen}, {kChartPastFirstSegments}};
    EXPECT_GE(WaitForScreen(p, online, kStateSeconds), 0);
}

TEST_F(ScreenTest, UnitKeysSwitchTheWholeScreen) {
    const Sim sim = StartSim({"steady", "--afr", "14.7", "--volts", "12.5"});
    ASSERT_FALSE(sim.device.empty());
    Program p = StartProgram(sim.device, Path("lpt1"));
    ASSERT_FALSE(p.window.empty());

    const auto afr = VirtualPicture(kSteadyFrame, "", 30);
    const auto lambda = VirtualPicture(kSteadyFrame, "L", 30);
    ASSERT_TRUE(afr && lambda);
    const ScreenCheck afr_online = {"the air-fuel screen with 14.7", afr.get(), {kWholeScreen}, {kChartBand}};
    const ScreenCheck lambda_online = {"the lambda screen with 1.00", lambda.get(), {kWholeScreen}, {kChartBand}};
    ASSERT_GE(WaitForScreen(p, afr_online, kStateSeconds), 0);

    // Each step changes the units, so every wait sees a real switch.
    const struct {
        const char* chord;
        bool lambda;
    } steps[] = {
        {"l", true},        {"a", false},     {"shift+l", true},
        {"shift+a", false}, {"alt+F5", true},  // 0 then scan code 108, the code of 'l'
        {"F7", false},                         // 0 then scan code 65, the code of 'A'
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.chord);
        ASSERT_TRUE(Key(p, step.chord));
        ASSERT_GE(WaitForScreen(p, step.lambda ? lambda_online : afr_online, kStateSeconds), 0);
    }
}

}  // namespace
