// The printer stream on real files and devices.
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "platform/linux/linux_platform.h"
#include "platform/platform.h"
#include "support/files.h"
#include "support/temp_dir_test.h"

namespace {

void StartPrinterAt(const std::string& path) {
    setenv("UEGO_LPT1", path.c_str(), 1);
    LinuxSignalsInstall();
    LinuxPrinterStart();
}

int Write(const std::string& line) { return PrinterWriteLine(line.data(), line.size()); }

// A regular file where a device was named is what a printer that creates files among the
// devices leaves behind; it goes, so that it fails the run that made it and no later one.
bool RemoveStrayFile(const std::string& path) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    unlink(path.c_str());
    return true;
}

// The printer comes back on line after ms: a process of its own then takes what the FIFO held
// when asked, and nothing after it, which is left for the test to read.
pid_t DrainLater(int reader, int ms) {
    int held = 0;
    if (ioctl(reader, FIONREAD, &held) != 0) return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        usleep(static_cast<useconds_t>(ms) * 1000);
        char buf[4096];
        while (held > 0) {
            const ssize_t n =
                read(reader, buf, static_cast<size_t>(held) < sizeof buf ? static_cast<size_t>(held) : sizeof buf);
            if (n > 0) held -= static_cast<int>(n);
            else if (n < 0 && errno != EAGAIN && errno != EINTR) _exit(1);
        }
        _exit(0);
    }
    return pid;
}

std::string ReadAvailable(int fd) {
    std::string got;
    char buf[4096];
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) > 0) got.append(buf, static_cast<size_t>(n));
    return got;
}

using PrinterTest = TempDirTest;

TEST_F(PrinterTest, ARegularFileCollectsLinesByteForByteAndIsAppendedTo) {
    const std::string path = Path("lpt1.txt");
    ASSERT_TRUE(WriteWholeFile(path, "earlier\r\n"));
    StartPrinterAt(path);
    EXPECT_EQ(Write("Lambda   1.00\r\n"), 0);
    EXPECT_EQ(Write(std::string("\0\xff\r\n", 4)), 0);
    EXPECT_EQ(ReadWholeFile(path), std::string("earlier\r\nLambda   1.00\r\n\0\xff\r\n", 28));
    unlink(path.c_str());

    // A file named but missing is created.
    StartPrinterAt(path);
    EXPECT_EQ(Write("x\r\n"), 0);
    EXPECT_EQ(ReadWholeFile(path), "x\r\n");
    unlink(path.c_str());
}

TEST_F(PrinterTest, FailingPrintersGiveAFailureForTheLine) {
    const std::string missing = "/dev/uego-no-such-printer";
    RemoveStrayFile(missing);
    const std::string fifo = Path("lpt1.fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const struct Case {
        const char* what;
        std::string path;
    } cases[] = {
        {"out of paper", "/dev/full"},
        {"no printer attached", missing},
        {"a pipe nobody reads", fifo},
        {"a directory", "/"},
    };
    for (const Case& c : cases) {
        StartPrinterAt(c.path);
        EXPECT_NE(Write("Lambda   1.00\r\n"), 0) << c.what;
        EXPECT_NE(Write("again\r\n"), 0) << c.what << ", the next report too";
    }
    EXPECT_FALSE(RemoveStrayFile(missing)) << "no stray file among the devices";
}

TEST_F(PrinterTest, APrinterThatComesBackIsUsedAtTheNextReport) {
    const std::string dir = Path("spool");
    const std::string path = dir + "/lpt1.txt";
    StartPrinterAt(path);
    EXPECT_NE(Write("lost\r\n"), 0) << "its directory does not exist yet";
    ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
    EXPECT_EQ(Write("kept\r\n"), 0);
    EXPECT_EQ(ReadWholeFile(path), "kept\r\n");
}

// Well within the wait, as a printer that finishes a page first: the line is printed whole.
TEST_F(PrinterTest, APrinterThatTakesTheLineLateButWithinTheWaitPrintsIt) {
    const std::string fifo = Path("lpt1.fifo");
    const int reader = StalledFifo(fifo);
    ASSERT_GE(reader, 0);
    StartPrinterAt(fifo);
    const pid_t drain = DrainLater(reader, 600);
    EXPECT_EQ(Write("Lambda   1.00\r\n"), 0);
    ASSERT_EQ(waitpid(drain, nullptr, 0), drain);
    EXPECT_EQ(ReadAvailable(reader), "Lambda   1.00\r\n");
    close(reader);
}

// A printer that let the last wait run out is not waited for again (a row of P presses would
// freeze the display for a wait each), until it takes something; then it gets its wait again.
TEST_F(PrinterTest, AStalledPrinterIsNotWaitedForAgainUntilItTakesALine) {
    const std::string fifo = Path("lpt1.fifo");
    const int reader = StalledFifo(fifo);
    ASSERT_GE(reader, 0);
    StartPrinterAt(fifo);
    EXPECT_EQ(Write("first\r\n"), ETIMEDOUT) << "nothing taken within the wait";
    pid_t drain = DrainLater(reader, 600);
    EXPECT_EQ(Write("second\r\n"), ETIMEDOUT) << "waited for again, though it took nothing last time";
    ASSERT_EQ(waitpid(drain, nullptr, 0), drain);
    EXPECT_EQ(Write("third\r\n"), 0) << "on line again: taken at once";
    EXPECT_EQ(ReadAvailable(reader), "third\r\n");

    // Filled again: it took the last line, so the next one gets the whole wait.
    FillFifo(fifo);
    drain = DrainLater(reader, 600);
    EXPECT_EQ(Write("fourth\r\n"), 0);
    ASSERT_EQ(waitpid(drain, nullptr, 0), drain);
    EXPECT_EQ(ReadAvailable(reader), "fourth\r\n");
    close(reader);
}

}  // namespace
