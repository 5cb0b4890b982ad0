// The serial devices present: see serial_inventory.h.
#include "serial/serial_inventory.h"

#include <dirent.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>

#include "console/printable_text.h"
#include "serial/first_line.h"

// POSIX calls rather than std::filesystem, for the same reason as first_line.h gives.
namespace {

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
    return !s.empty() &&
           std::all_of(s.begin(), s.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
}

bool StartsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

bool Exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// "ttyUSB0" of "/dev/ttyUSB0" or "../../ttyUSB0".
std::string LastName(const std::string& path) {
    const size_t at = path.find_last_of('/');
    return at == std::string::npos ? path : path.substr(at + 1);
}

// "/sys/devices/x" of "/sys/devices/x/y", "/" of "/sys".
std::string Parent(const std::string& path) {
    const size_t at = path.find_last_of('/');
    return at == 0 || at == std::string::npos ? "/" : path.substr(0, at);
}

// A built-in port is real when the serial core found a UART there (type other than 0, "unknown");
// the kernel makes ttyS0..3 whether or not the machine has them.
bool HasUart(const std::string& tty) {
    const std::string type = FirstLine(tty + "/type");
    return !type.empty() && type != "0";
}

// Walks up from the tty's device to the USB device that carries idVendor.
void AddUsbDetails(const std::string& tty, SerialDeviceInfo& d) {
    char resolved[PATH_MAX];
    if (realpath((tty + "/device").c_str(), resolved) == nullptr) return;
    std::string at = resolved;
    for (int up = 0; up < 8 && at != "/"; ++up, at = Parent(at)) {
        if (!Exists(at + "/idVendor")) continue;
        d.usb_id = FirstLine(at + "/idVendor") + ":" + FirstLine(at + "/idProduct");
        d.maker = PrintableText(FirstLine(at + "/manufacturer"));
        d.product = PrintableText(FirstLine(at + "/product"));
        d.serial = PrintableText(FirstLine(at + "/serial"));
        return;
    }
}

}  // namespace

std::vector<SerialDeviceInfo> ListSerialDevices(const std::string& root) {
    std::vector<SerialDeviceInfo> found;
    const std::string sys_tty = root + "/sys/class/tty";
    for (const std::string& name : Names(sys_tty)) {
        const std::string tty = sys_tty + "/" + name;
        const bool usb = StartsWith(name, "ttyUSB") || StartsWith(name, "ttyACM");
        if (!usb && !(StartsWith(name, "ttyS") && HasUart(tty))) continue;
        SerialDeviceInfo d;
        d.path = "/dev/" + name;
        AddUsbDetails(tty, d);
        found.push_back(d);
    }
    const std::string by_id = root + "/dev/serial/by-id";
    for (const std::string& name : Names(by_id)) {
        char target[PATH_MAX];
        const ssize_t n = readlink((by_id + "/" + name).c_str(), target, sizeof target - 1);
        if (n <= 0) continue;
        target[n] = '\0';
        for (SerialDeviceInfo& d : found)
            if (LastName(d.path) == LastName(target)) d.by_id = "/dev/serial/by-id/" + PrintableText(name);
    }
    std::sort(found.begin(), found.end(),
              [](const SerialDeviceInfo& a, const SerialDeviceInfo& b) { return a.path < b.path; });
    return found;
}

BrailleServiceInfo BrailleService(const std::string& root) {
    BrailleServiceInfo b;
    for (const char* file : {"/usr/bin/brltty", "/bin/brltty", "/usr/lib/udev/rules.d/85-brltty.rules",
                             "/lib/udev/rules.d/85-brltty.rules"})
        if (Exists(root + file)) b.installed = true;
    for (const std::string& pid : Names(root + "/proc"))
        if (AllDigits(pid) && FirstLine(root + "/proc/" + pid + "/comm") == "brltty") b.running = true;
    return b;
}

bool LooksLikeUsbSerial(const std::string& path) {
    return path.find("/ttyUSB") != std::string::npos || path.find("/ttyACM") != std::string::npos ||
           path.find("/dev/serial/") != std::string::npos;
}

std::vector<std::string> SerialAdapterLinks(const std::string& by_id) {
    std::vector<std::string> found;
    for (const std::string& name : Names(by_id)) {
        const std::string path = by_id + "/" + name;
        struct stat st;
        if (stat(path.c_str(), &st) == 0 && S_ISCHR(st.st_mode)) found.push_back(path);
    }
    std::sort(found.begin(), found.end());
    return found;
}
