#include "platform/linux/serial_inventory.h"

#include <dirent.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "platform/linux/printable_text.h"

namespace fs = std::filesystem;

namespace {

std::string ReadLine(const fs::path& file) {
    std::ifstream in(file);
    std::string s;
    std::getline(in, s);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.pop_back();
    return s;
}

// The names in a directory (readdir, so that entries vanishing meanwhile, as in /proc, are
// simply missed rather than an error).
std::vector<std::string> Names(const std::string& dir) {
    std::vector<std::string> names;
    DIR* d = opendir(dir.c_str());
    if (d == nullptr) return names;
    while (dirent* e = readdir(d))
        if (e->d_name[0] != '.') names.push_back(e->d_name);
    closedir(d);
    return names;
}

bool AllDigits(const std::string& s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
}

bool StartsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

// A built-in port is real when the serial core found a UART there (type other than 0, "unknown");
// the kernel makes ttyS0..3 whether or not the machine has them.
bool HasUart(const fs::path& tty) {
    const std::string type = ReadLine(tty / "type");
    return !type.empty() && type != "0";
}

// Walks up from the tty's device to the USB device that carries idVendor.
void AddUsbDetails(const fs::path& tty, SerialDeviceInfo& d) {
    std::error_code ec;
    fs::path at = fs::canonical(tty / "device", ec);
    if (ec) return;
    for (int up = 0; up < 8 && at.has_relative_path(); ++up, at = at.parent_path()) {
        if (!fs::exists(at / "idVendor", ec)) continue;
        d.usb_id = ReadLine(at / "idVendor") + ":" + ReadLine(at / "idProduct");
        d.maker = PrintableText(ReadLine(at / "manufacturer"));
        d.product = PrintableText(ReadLine(at / "product"));
        d.serial = PrintableText(ReadLine(at / "serial"));
        return;
    }
}

}  // namespace

std::vector<SerialDeviceInfo> ListSerialDevices(const std::string& root) {
    std::vector<SerialDeviceInfo> found;
    std::error_code ec;
    const fs::path sys_tty = fs::path(root + "/sys/class/tty");
    for (const std::string& name : Names(sys_tty)) {
        const fs::path tty = sys_tty / name;
        const bool usb = StartsWith(name, "ttyUSB") || StartsWith(name, "ttyACM");
        if (!usb && !(StartsWith(name, "ttyS") && HasUart(tty))) continue;
        SerialDeviceInfo d;
        d.path = "/dev/" + name;
        AddUsbDetails(tty, d);
        found.push_back(d);
    }
    const fs::path by_id = fs::path(root + "/dev/serial/by-id");
    for (const std::string& name : Names(by_id)) {
        const fs::path target = fs::read_symlink(by_id / name, ec);
        if (ec) continue;
        for (SerialDeviceInfo& d : found)
            if (fs::path(d.path).filename() == target.filename()) d.by_id = "/dev/serial/by-id/" + name;
    }
    std::sort(found.begin(), found.end(), [](const SerialDeviceInfo& a, const SerialDeviceInfo& b) { return a.path < b.path; });
    return found;
}

BrailleServiceInfo BrailleService(const std::string& root) {
    BrailleServiceInfo b;
    std::error_code ec;
    for (const char* file : {"/usr/bin/brltty", "/bin/brltty", "/usr/lib/udev/rules.d/85-brltty.rules",
                             "/lib/udev/rules.d/85-brltty.rules"})
        if (fs::exists(root + file, ec)) b.installed = true;
    for (const std::string& pid : Names(root + "/proc"))
        if (AllDigits(pid) && ReadLine(fs::path(root + "/proc") / pid / "comm") == "brltty") b.running = true;
    return b;
}

bool LooksLikeUsbSerial(const std::string& path) {
    return path.find("/ttyUSB") != std::string::npos || path.find("/ttyACM") != std::string::npos ||
           path.find("/dev/serial/") != std::string::npos;
}
