// The display started with standard streams closed: its lines on stderr and its bell must
// go nowhere, never into the printer file or onto the line, which it opens afterwards.
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "e2e/real_program.h"

namespace {

constexpr double kStateSeconds = 5;

using ClosedStreamsTest = RealProgramTest;

TEST_F(ClosedStreamsTest, NothingTheDisplaySaysLandsInThePrinterFile) {
    const Sim sim = StartSim({"steady"});
    ASSERT_FALSE(sim.device.empty());
    const struct {
        const char* closed;
        const char* redirections;
    } cases[] = {
        {"stderr", "2>&-"},
        {"stdout and stderr", "1>&- 2>&-"},
        {"all three", "0<&- 1>&- 2>&-"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.closed);
        const std::string lpt1 = Path(std::string("lpt1-") + std::to_string(&c - cases));
        Launch launch;
        launch.prefix = {"sh", "-c", std::string("exec \"$@\" ") + c.redirections, "sh"};
        Program p = StartProgram(sim.device, lpt1, launch);
        ASSERT_FALSE(p.window.empty());
        usleep(500000);  // the start line and "opened" said, wherever they went
        ASSERT_TRUE(Key(p, "Escape"));
        EXPECT_EQ(ExitCode(p, kStateSeconds), 0);
        EXPECT_EQ(Visible(ReadWholeFile(lpt1)), "") << "the printer got what was meant for stderr";
    }
}

}  // namespace
