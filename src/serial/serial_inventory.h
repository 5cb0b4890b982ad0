// The serial devices present, as the kernel and udev show them: /dev/serial/by-id/ names,
// USB adapters (ttyUSB*, ttyACM*) and built-in ports (ttyS*) that have a UART behind them,
// with the USB vendor and product where sysfs tells them.
//
//   ListSerialDevices(root)   every device found, sorted by path; root is "" for the real
//                             system (a test gives a directory holding dev/ and sys/)
//   BrailleService(root)      whether brltty is installed (its program or its udev rules, which
//                             take over some USB-serial adapters) and whether it runs
//   LooksLikeUsbSerial(path)  a name under which a USB adapter appears
//   SerialAdapterLinks(by_id) the USB adapters udev names in the directory by_id: its links
//                             that lead to a character device, as paths, sorted (a link left
//                             behind by an adapter just pulled out leads nowhere and is no
//                             adapter)
#pragma once

#include <string>
#include <vector>

struct SerialDeviceInfo {
    std::string path;                    // /dev/ttyUSB0
    std::string by_id;                   // /dev/serial/by-id/... leading to it, "" when none
    std::string usb_id;                  // "0403:6001", "" when not on USB
    std::string maker, product, serial;  // USB strings, "" when not told
};

struct BrailleServiceInfo {
    bool installed = false;
    bool running = false;
};

std::vector<SerialDeviceInfo> ListSerialDevices(const std::string& root);
BrailleServiceInfo BrailleService(const std::string& root);
bool LooksLikeUsbSerial(const std::string& path);
std::vector<std::string> SerialAdapterLinks(const std::string& by_id);
