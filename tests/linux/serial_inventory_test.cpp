// The serial devices present and the braille service, read from a small sysfs, /dev and /proc
// of the test's own that has the shapes the kernel and udev give them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <tuple>

#include "serial/serial_inventory.h"
#include "support/files.h"

namespace fs = std::filesystem;

namespace {

class SerialInventoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = MakeTempDir();
        ASSERT_NE(root_, "");
    }
    void TearDown() override { RemoveTree(root_); }

    void Write(const std::string& file, const std::string& text) {
        fs::create_directories(fs::path(root_ + file).parent_path());
        std::ofstream(root_ + file) << text << "\n";
    }
    void Link(const std::string& link, const std::string& target) {
        fs::create_directories(fs::path(root_ + link).parent_path());
        fs::create_symlink(target, root_ + link);
    }
    // A tty in /sys/class/tty whose device lies at dir under /sys/devices.
    void Tty(const std::string& name, const std::string& dir) {
        fs::create_directories(root_ + "/sys/devices/" + dir);
        fs::create_directories(root_ + "/sys/class/tty/" + name);
        Link("/sys/class/tty/" + name + "/device", root_ + "/sys/devices/" + dir);
    }

    std::string root_;
};

TEST_F(SerialInventoryTest, ListsAdaptersWithTheirUsbDetailsAndOnlyBuiltInPortsWithAUart) {
    // A USB adapter: tty -> its port -> the interface -> the USB device that has the ids.
    const std::string usb = "pci0000:00/usb1/1-1";
    Tty("ttyUSB0", usb + "/1-1:1.0/ttyUSB0");
    Write("/sys/devices/" + usb + "/idVendor", "f00d");
    Write("/sys/devices/" + usb + "/idProduct", "beef");
    Write("/sys/devices/" + usb + "/manufacturer", "Example Maker");
    // A device's own strings are its to choose, escape sequences too: they come out inert.
    Write("/sys/devices/" + usb + "/product", "USB Serial\x1b[2J");
    Write("/sys/devices/" + usb + "/serial", "A1B2");
    // udev makes the by-id name of those strings: a careless rule lets the escapes through.
    Link("/dev/serial/by-id/usb-Example_Maker_USB_Serial\x1b]0;x\x07_A1B2-if00-port0", "../../ttyUSB0");
    // A modem-class device that tells its ids but no names, and has no by-id link.
    Tty("ttyACM0", "pci0000:00/usb1/1-2/1-2:1.0");
    Write("/sys/devices/pci0000:00/usb1/1-2/idVendor", "cafe");
    Write("/sys/devices/pci0000:00/usb1/1-2/idProduct", "0001");
    // Built-in ports: a UART found (type 4), a placeholder (type 0), no type at all; and a
    // virtual console, which is no serial port.
    Tty("ttyS0", "pnp0/00:01");
    Write("/sys/class/tty/ttyS0/type", "4");
    Tty("ttyS1", "platform/serial8250");
    Write("/sys/class/tty/ttyS1/type", "0");
    Tty("ttyS2", "platform/serial8250");
    Tty("tty0", "virtual/tty0");

    const SerialDeviceInfo expected[] = {
        {"/dev/ttyACM0", "", "cafe:0001", "", "", ""},
        {"/dev/ttyS0", "", "", "", "", ""},
        {"/dev/ttyUSB0", "/dev/serial/by-id/usb-Example_Maker_USB_Serial?]0;x?_A1B2-if00-port0", "f00d:beef",
         "Example Maker", "USB Serial?[2J", "A1B2"},
    };
    const std::vector<SerialDeviceInfo> found = ListSerialDevices(root_);
    ASSERT_EQ(found.size(), std::size(expected));
    for (size_t i = 0; i < found.size(); ++i) {
        const SerialDeviceInfo& f = found[i];
        const SerialDeviceInfo& e = expected[i];
        EXPECT_EQ(std::tie(f.path, f.by_id, f.usb_id, f.maker, f.product, f.serial),
                  std::tie(e.path, e.by_id, e.usb_id, e.maker, e.product, e.serial))
            << "device " << i;
    }
}

TEST_F(SerialInventoryTest, NothingPresentIsAnEmptyList) { EXPECT_TRUE(ListSerialDevices(root_).empty()); }

TEST_F(SerialInventoryTest, BrailleServiceIsFoundByItsRulesOrProgramAndByItsProcess) {
    EXPECT_FALSE(BrailleService(root_).installed);
    Write("/proc/41/comm", "bash");
    EXPECT_FALSE(BrailleService(root_).running);
    Write("/usr/lib/udev/rules.d/85-brltty.rules", "# rules");
    EXPECT_TRUE(BrailleService(root_).installed);
    EXPECT_FALSE(BrailleService(root_).running);
    Write("/proc/77/comm", "brltty");
    EXPECT_TRUE(BrailleService(root_).running);
}

}  // namespace
