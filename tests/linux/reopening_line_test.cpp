// The line's own timing, on a pseudo-terminal plugged in under a name: tried again exactly once
// the retry time has come, never while open, and never after the stop. (What of it is news is
// shown in line_messages_test.cpp, in the display's words.)
#include <unistd.h>

#include <gtest/gtest.h>

#include "serial/reopening_line.h"
#include "support/pty.h"
#include "support/temp_dir_test.h"

namespace {

using ReopeningLineTest = TempDirTest;

TEST_F(ReopeningLineTest, TriesAgainOnlyOnceTheRetryTimeHasComeAndNeverAfterTheStop) {
    const std::string link = Path("com1");
    constexpr int64_t kStart = 1000000000;
    ReopeningLine l;
    ASSERT_EQ(StartLine(l, link, true, kStart), LineNews::kFailing);
    EXPECT_EQ(LineNextTryNs(l), kStart + kLineRetryNs);

    TestPty p = OpenTestPty();
    ASSERT_GE(p.master, 0);
    ASSERT_EQ(symlink(p.path.c_str(), link.c_str()), 0);
    EXPECT_EQ(RetryLineIfDue(l, kStart + kLineRetryNs - 1), LineNews::kNone);
    EXPECT_LT(l.device.fd, 0) << "tried before its time";
    ASSERT_EQ(RetryLineIfDue(l, kStart + kLineRetryNs), LineNews::kOpened);
    EXPECT_GE(l.device.fd, 0);
    EXPECT_EQ(LineNextTryNs(l), kNoLineTry);
    const int fd = l.device.fd;
    EXPECT_EQ(RetryLineIfDue(l, kStart + 10 * kLineRetryNs), LineNews::kNone);
    EXPECT_EQ(l.device.fd, fd) << "an open line was opened again";

    const int64_t gone = kStart + 20 * kLineRetryNs;
    EXPECT_EQ(LoseLine(l, gone), LineNews::kLost);
    EXPECT_LT(l.device.fd, 0);
    EXPECT_EQ(l.losses, 1);
    EXPECT_EQ(RetryLineIfDue(l, gone + kLineRetryNs - 1), LineNews::kNone);
    EXPECT_LT(l.device.fd, 0) << "tried before its time";
    EXPECT_EQ(RetryLineIfDue(l, gone + kLineRetryNs), LineNews::kBack);
    EXPECT_GE(l.device.fd, 0);

    StopLine(l);
    EXPECT_LT(l.device.fd, 0);
    EXPECT_EQ(LineNextTryNs(l), kNoLineTry);
    EXPECT_EQ(RetryLineIfDue(l, gone + 100 * kLineRetryNs), LineNews::kNone);
    EXPECT_LT(l.device.fd, 0) << "a stopped line was opened again";
    unlink(link.c_str());
    CloseTestPty(p);
}

}  // namespace
