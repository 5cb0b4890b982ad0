// The printer stream on real files and devices.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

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
    const struct Case { const char* what; std::string path; } cases[] = {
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

}  // namespace
