// Which device the controller is looked for on when nobody names one: the command line first,
// then UEGO_COM1, then the one USB adapter udev lists, else the built-in port; and why.
#include "serial/default_device.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_dir_test.h"

namespace {

using DefaultDeviceTest = TempDirTest;

TEST_F(DefaultDeviceTest, TheNamedDeviceElseTheOneAdapterElseTheBuiltInPort) {
    // A by-id list as udev makes it: links to character devices (/dev/null stands in for one).
    const struct {
        const char* what;
        const char* named;
        const char* com1;
        std::vector<std::string> links;  // name -> target, in pairs
        std::string path, why;           // path "" : the by-id list's first link
    } cases[] = {
        {"the command line over UEGO_COM1",
         "/dev/ttyUSB3",
         "/dev/ttyUSB1",
         {"usb-a-port0", "/dev/null"},
         "/dev/ttyUSB3",
         "the command line"},
        {"UEGO_COM1 over the adapter",
         nullptr,
         "/dev/ttyUSB1",
         {"usb-a-port0", "/dev/null"},
         "/dev/ttyUSB1",
         "UEGO_COM1"},
        {"UEGO_COM1 set empty counts as unset",
         "",
         "",
         {"usb-a-port0", "/dev/null"},
         "",
         "UEGO_COM1 unset, the one USB serial adapter"},
        {"the one adapter",
         nullptr,
         nullptr,
         {"usb-a-port0", "/dev/null"},
         "",
         "UEGO_COM1 unset, the one USB serial adapter"},
        {"a link left by an adapter pulled out is none",
         nullptr,
         nullptr,
         {"usb-gone-port0", "/nonexistent/ttyUSB9", "usb-a-port0", "/dev/null"},
         "",
         "the one USB serial adapter"},
        {"a link to a regular file is none",
         nullptr,
         nullptr,
         {"usb-file", "/etc/passwd"},
         "/dev/ttyS0",
         "no USB serial adapter"},
        {"no adapter", nullptr, nullptr, {}, "/dev/ttyS0", "UEGO_COM1 unset, no USB serial adapter"},
        {"two adapters: no guess",
         nullptr,
         nullptr,
         {"usb-a-port0", "/dev/null", "usb-b-port0", "/dev/zero"},
         "/dev/ttyS0",
         "UEGO_COM1 unset, 2 USB serial adapters: name one with UEGO_COM1"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string by_id = Path("by-id" + std::to_string(n++));
        ASSERT_EQ(mkdir(by_id.c_str(), 0755), 0);
        for (size_t i = 0; i + 1 < c.links.size(); i += 2)
            ASSERT_EQ(symlink(c.links[i + 1].c_str(), (by_id + "/" + c.links[i]).c_str()), 0);
        const ChosenDevice d = ChooseSerialDevice(c.named, c.com1, by_id);
        const std::string want = c.path.empty() ? by_id + "/usb-a-port0" : c.path;
        EXPECT_EQ(d.path, want);
        EXPECT_NE(d.why.find(c.why), std::string::npos) << d.why;
    }
    EXPECT_EQ(ChooseSerialDevice(nullptr, nullptr, Path("no-such-dir")).path, "/dev/ttyS0")
        << "no by-id directory at all";
}

// A recorder nobody named a device: the built-in port only when no console writes to it and
// nobody asked to wait; the one adapter whatever the consoles; UEGO_COM1 as it is.
TEST_F(DefaultDeviceTest, TheRecorderNeverFallsBackOntoAConsole) {
    const struct {
        const char* what;
        const char* active;    // sys/class/tty/console/active, nullptr: no such file
        const char* consoles;  // proc/consoles
        bool wait_adapter;
        bool adapter;
        const char* com1;
        std::string path;  // "=adapter": the by-id link
    } cases[] = {
        {"no console on it", "tty0\n", "tty0                 -WU (EC p  )    4:1\n", false, false, nullptr,
         "/dev/ttyS0"},
        {"the active console", "tty0 ttyS0\n", "", false, false, nullptr, ""},
        {"a console only /proc/consoles lists", nullptr, "ttyS0                -W- (EC p a)    4:64\n", false, false,
         nullptr, ""},
        {"a console of a like name is another", "ttyS01\n", "ttyS00 -W- (EC p a) 4:64\n", false, false, nullptr,
         "/dev/ttyS0"},
        {"asked to wait", nullptr, nullptr, true, false, nullptr, ""},
        {"the adapter over a console", "ttyS0\n", "", true, true, nullptr, "=adapter"},
        {"UEGO_COM1 names the console", "ttyS0\n", "", true, true, "/dev/ttyS0", "/dev/ttyS0"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string root = Path("root" + std::to_string(n++));
        std::filesystem::create_directories(root + "/sys/class/tty/console");
        std::filesystem::create_directories(root + "/proc");
        if (c.active != nullptr) {
            ASSERT_TRUE(WriteWholeFile(root + "/sys/class/tty/console/active", c.active));
        }
        if (c.consoles != nullptr) {
            ASSERT_TRUE(WriteWholeFile(root + "/proc/consoles", c.consoles));
        }
        const std::string by_id = root + "/by-id";
        ASSERT_EQ(mkdir(by_id.c_str(), 0755), 0);
        if (c.adapter) {
            ASSERT_EQ(symlink("/dev/null", (by_id + "/usb-a-port0").c_str()), 0);
        }
        const ChosenDevice d = ChooseRecordDevice(c.com1, by_id, root, c.wait_adapter);
        EXPECT_EQ(d.path, c.path == "=adapter" ? by_id + "/usb-a-port0" : c.path);
        if (d.path.empty()) {
            EXPECT_NE(d.why.find("waiting for the adapter"), std::string::npos) << d.why;
        }
    }
}

}  // namespace
