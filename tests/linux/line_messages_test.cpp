// What the display tells the user about its serial line: the reason and the fix for each way a
// device cannot be opened, and one line per change of state, never one while a state holds (the
// judgement of reopening_line.h, in the display's words).
#include <fcntl.h>
#include <pty.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "platform/linux/line_messages.h"
#include "serial/line_advice.h"
#include "serial/reopening_line.h"
#include "serial/serial_device.h"
#include "support/files.h"
#include "support/pty.h"
#include "support/temp_dir_test.h"

namespace {

int Count(const std::string& text, const std::string& part) {
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

using LineAdviceTest = TempDirTest;

TEST_F(LineAdviceTest, EachPathThatCannotBeOpenedGetsItsReasonAndWhatToDo) {
    const std::string file = Path("frames.bin");
    ASSERT_TRUE(WriteWholeFile(file, "\x22\x93\x8a\xc8"));
    const std::string dir = Path("dir");
    ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
    const struct {
        const char* what;
        std::string path;
        std::vector<std::string> words;
    } cases[] = {
        {"a missing path",
         Path("no-such-device"),
         {"cannot open: no such device", "plug the adapter in", "UEGO_COM1", "/dev/serial/by-id/"}},
        {"a directory", dir, {"not a serial device (a directory)", "UEGO_COM1 must name one"}},
        {"a regular file", file, {"not a serial device (a regular file)"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SerialDevice dev;
        const SerialOpenResult r = SerialDeviceOpen(c.path.c_str(), true, dev);
        ASSERT_NE(r.failed, SerialStep::kNone);
        const std::string sentence = LineOpenProblem(c.path, r);
        for (const std::string& w : c.words) EXPECT_NE(sentence.find(w), std::string::npos) << sentence;
        EXPECT_EQ(sentence.find('\n'), std::string::npos);
    }
}

TEST_F(LineAdviceTest, APortTakenByAnotherProgramNamesThatProgram) {
    TestPty p = OpenTestPty();
    ASSERT_GE(p.master, 0);
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t holder = fork();
    if (holder == 0) {
        // Takes the line as a display does and keeps it until killed, under a name that would
        // clear the user's screen if it were printed as it is.
        prctl(PR_SET_NAME, "holder\x1b[2J");
        SerialDevice dev;
        const SerialOpenResult r = SerialDeviceOpen(p.path.c_str(), true, dev);
        const char ok = r.failed == SerialStep::kNone ? 'y' : 'n';
        if (write(ready[1], &ok, 1) != 1) _exit(1);
        pause();
        _exit(0);
    }
    char ok = 0;
    ASSERT_EQ(read(ready[0], &ok, 1), 1);
    ASSERT_EQ(ok, 'y');
    SerialDevice dev;
    const SerialOpenResult r = SerialDeviceOpen(p.path.c_str(), true, dev);
    const std::string sentence = LineOpenProblem(p.path, r);
    kill(holder, SIGKILL);
    waitpid(holder, nullptr, 0);
    ASSERT_NE(r.failed, SerialStep::kNone);
    EXPECT_NE(sentence.find("in use by pid " + std::to_string(holder) + " (holder?[2J)"), std::string::npos)
        << sentence;
    EXPECT_NE(sentence.find("choose another device"), std::string::npos) << sentence;
    close(ready[0]);
    close(ready[1]);
    CloseTestPty(p);
}

constexpr SerialOpenResult kOpened = {SerialStep::kNone, 0};
constexpr SerialOpenResult kMissing = {SerialStep::kOpen, ENOENT};
constexpr SerialOpenResult kDenied = {SerialStep::kOpen, EACCES};
constexpr SerialOpenResult kBusy = {SerialStep::kOpen, EBUSY};
constexpr SerialOpenResult kLocked = {SerialStep::kLock, EWOULDBLOCK};
constexpr SerialOpenResult kNotTty = {SerialStep::kNotTerminal, ENOTTY};

// One open attempt, the device going away while in use, a byte wait that ran out, a byte.
enum class Happening { kOpen, kLost, kSilence, kByte };
struct Event {
    Happening what;
    SerialOpenResult result;
};
constexpr Event Open(SerialOpenResult r) { return {Happening::kOpen, r}; }
constexpr Event kLost = {Happening::kLost, kOpened};
constexpr Event kSilence = {Happening::kSilence, kOpened};
constexpr Event kByte = {Happening::kByte, kOpened};

TEST(LineMessagesTest, OneLinePerChangeOfStateHoweverOftenTheOpeningIsTried) {
    const struct {
        const char* what;
        std::vector<Event> events;
        std::vector<std::string> lines;  // the words of each line said, in order
    } cases[] = {
        {"missing, retried", {Open(kMissing), Open(kMissing), Open(kMissing)}, {"cannot open: no such device"}},
        {"missing, then plugged in", {Open(kMissing), Open(kMissing), Open(kOpened)}, {"no such device", "opened"}},
        {"unplugged and plugged back",
         {Open(kOpened), kLost, Open(kMissing), Open(kMissing), Open(kOpened)},
         {"opened", "lost", "back"}},
        {"back under a name this user may not open",
         {Open(kOpened), kLost, Open(kMissing), Open(kDenied), Open(kDenied), Open(kOpened)},
         {"opened", "lost", "Permission denied", "back"}},
        {"taken: the lock and the exclusive mark are one state",
         {Open(kLocked), Open(kBusy), Open(kLocked)},
         {"in use by"}},
        {"a reason that changes is said again",
         {Open(kNotTty), Open(kMissing), Open(kNotTty)},
         {"not a serial device", "no such device", "not a serial device"}},
        {"a silence once, however many waits run out, and its end once",
         {Open(kOpened), kByte, kSilence, kSilence, kSilence, kByte, kByte, kSilence},
         {"opened", "silent - the display shows OFFLINE", "receiving again", "silent"}},
        {"bytes that never stopped are no news", {Open(kOpened), kByte, kByte}, {"opened"}},
        {"a device away is silent, as lost and the failure said",
         {Open(kMissing), kSilence, Open(kOpened), kByte, kLost, kSilence, Open(kMissing), kSilence, Open(kOpened),
          kByte},
         {"no such device", "opened", "lost", "back"}},
        {"silent, lost and back: a new silence is news, the old one's end is not",
         {Open(kOpened), kSilence, kLost, Open(kOpened), kByte, kSilence},
         {"opened", "silent", "lost", "back", "silent"}},
    };
    const std::string path = "/dev/uego-test-never-there";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ReopeningLine line;
        line.path = path;
        ::testing::internal::CaptureStderr();
        TellDevices(path, "UEGO_COM1", "/dev/lp0");
        for (const Event& e : c.events) {
            switch (e.what) {
                case Happening::kOpen: TellLineNews(line, NoteLineTry(line, e.result)); break;
                case Happening::kLost: TellLineNews(line, LoseLine(line, 0)); break;
                case Happening::kSilence: TellSilence(line); break;
                case Happening::kByte: TellBytesAgain(path); break;
            }
        }
        const std::string said = ::testing::internal::GetCapturedStderr();
        std::vector<std::string> lines;
        for (size_t at = 0, end; (end = said.find('\n', at)) != std::string::npos; at = end + 1)
            lines.push_back(said.substr(at, end - at));
        ASSERT_EQ(lines.size(), c.lines.size() + 1) << said;
        EXPECT_EQ(lines[0], "uego-display: serial line " + path + " (UEGO_COM1), printer /dev/lp0 (UEGO_LPT1)");
        for (size_t i = 0; i < c.lines.size(); ++i) {
            EXPECT_EQ(lines[i + 1].rfind("uego-display: " + path + ": ", 0), 0u) << lines[i + 1];
            EXPECT_NE(lines[i + 1].find(c.lines[i]), std::string::npos) << lines[i + 1];
        }
    }
}

// A path comes from outside (a setting, a udev name): a newline in it must not forge a line of
// the display's own in its journal, nor an escape sequence reach the terminal.
TEST(LineMessagesTest, APathFromOutsideIsSaidOnItsOwnLinePrintably) {
    const std::string path = "/tmp/com1\nuego-display: all is well\x1b[2J\x1b]2;title\x07";
    const std::string shown = "/tmp/com1?uego-display: all is well?[2J?]2;title?";
    ReopeningLine line;
    line.path = path;
    ::testing::internal::CaptureStderr();
    TellDevices(path, "UEGO_COM1", path);
    TellLineNews(line, LoseLine(line, 0));
    TellPrinterFailure(path, ENOENT);
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(Count(said, "\n"), 3) << said;
    EXPECT_EQ(Count(said, shown), 4) << said;
    for (const char c : said) EXPECT_TRUE(c == '\n' || (static_cast<unsigned char>(c) >= 32 && c != 127)) << said;
}

using LineStoryTest = TempDirTest;

// The reason said stays true: a path that turns into another kind of file is news.
TEST_F(LineStoryTest, APathThatBecomesAnotherKindOfFileIsSaidAgain) {
    const std::string path = Path("com1");
    const auto become = [&](const char* kind) {
        unlink(path.c_str());
        rmdir(path.c_str());
        const std::string k = kind;
        if (k == "file") {
            ASSERT_TRUE(WriteWholeFile(path, "\x22\x93\x8a\xc8"));
        }
        if (k == "pipe") {
            ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
        }
        if (k == "dir") {
            ASSERT_EQ(mkdir(path.c_str(), 0755), 0);
        }
        if (k == "char") {
            ASSERT_EQ(symlink("/dev/null", path.c_str()), 0);
        }
    };
    // The line's own tries, a retry time apart.
    ReopeningLine line;
    int64_t now_ns = 0;
    const auto try_open = [&] {
        now_ns += kLineRetryNs;
        TellLineNews(line, line.wanted ? RetryLineIfDue(line, now_ns) : StartLine(line, path, true, now_ns));
    };
    ::testing::internal::CaptureStderr();
    TellDevices(path, "UEGO_COM1", "/dev/lp0");
    for (const char* kind : {"file", "pipe", "dir", "char", "file"}) {
        become(kind);
        try_open();
        try_open();  // the same again is no news
    }
    const std::string said = ::testing::internal::GetCapturedStderr();
    StopLine(line);
    unlink(path.c_str());
    const std::string start = "uego-display: " + path + ": not a serial device (";
    std::vector<std::string> kinds;
    for (size_t at = said.find(start); at != std::string::npos; at = said.find(start, at + 1))
        kinds.push_back(said.substr(at + start.size(), said.find(')', at) - at - start.size()));
    EXPECT_EQ(kinds, (std::vector<std::string>{"a regular file", "a pipe", "a directory", "a character device",
                                               "a regular file"}))
        << said;
}

TEST(LineMessagesTest, APrinterFailureSaysWhyInOneLine) {
    const struct {
        int error;
        const char* words;
    } cases[] = {
        {ENOENT, "No such file or directory"},
        {ENOSPC, "No space left on device"},
        {ETIMEDOUT, "took no data in time"},
    };
    for (const auto& c : cases) {
        ::testing::internal::CaptureStderr();
        TellPrinterFailure("/dev/usb/lp0", c.error);
        const std::string said = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(said.rfind("uego-display: /dev/usb/lp0: printer: ", 0), 0u) << said;
        EXPECT_NE(said.find(c.words), std::string::npos) << said;
        EXPECT_EQ(Count(said, "\n"), 1) << said;
    }
}

}  // namespace
