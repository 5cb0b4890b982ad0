// The serial device to use: see default_device.h.
#include "serial/default_device.h"

#include <climits>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

#include "serial/serial_inventory.h"

// Settles on one serial port path, with a phrase saying why, by trying the most explicit source
// first and the built-in port last. The recorder's choice starts from the same fall-through, then
// holds back the built-in port when a console writes to it or when the caller prefers to wait. An
// empty path in the result means wait, not failure.
ChosenDevice ChooseSerialDevice(const char* named, const char* com1, const std::string& by_id) {
    if (named != nullptr && *named != '\0') return {named, "the command line"};
    if (com1 != nullptr && *com1 != '\0') return {com1, "UEGO_COM1"};
    const std::vector<std::string> adapters = SerialAdapterLinks(by_id);
    if (adapters.size() == 1) return {adapters[0], "UEGO_COM1 unset, the one USB serial adapter"};
    if (adapters.empty()) return {kBuiltInSerialPort, "UEGO_COM1 unset, no USB serial adapter"};
    // Guessing among several could read another device's bytes as the controller's.
    return {kBuiltInSerialPort,
            "UEGO_COM1 unset, " + std::to_string(adapters.size()) + " USB serial adapters: name one with UEGO_COM1"};
}

ChosenDevice ChooseComDevice(const char* named) {
    return ChooseSerialDevice(named, std::getenv("UEGO_COM1"), kSerialByIdDir);
}

bool IsConsoleTty(const std::string& path, const std::string& root) {
    char resolved[PATH_MAX];
    std::string name = realpath(path.c_str(), resolved) != nullptr ? resolved : path;
    // Without a slash rfind gives npos, and adding 1 wraps to 0, so the whole name stays;
    // "/dev/ttyS0" becomes "ttyS0", the form both lists use.
    name = name.substr(name.rfind('/') + 1);
    // console/active: the names on one line; consoles: a line each, the name first.
    std::ifstream active(root + "/sys/class/tty/console/active");
    std::string word;
    // A list that cannot be opened yields no words, so the search just moves on.
    while (active >> word)
        if (word == name) return true;
    std::ifstream consoles(root + "/proc/consoles");
    std::string line;
    while (std::getline(consoles, line)) {
        std::istringstream words(line);
        if (words >> word && word == name) return true;
    }
    return false;
}

ChosenDevice ChooseRecordDevice(const char* com1, const std::string& by_id, const std::string& root,
                                bool wait_adapter) {
    ChosenDevice d = ChooseSerialDevice(nullptr, com1, by_id);
    // A port set through UEGO_COM1 is kept even if it is the built-in one.
    if (d.path != kBuiltInSerialPort || (com1 != nullptr && *com1 != '\0')) return d;
    if (IsConsoleTty(d.path, root)) return {"", d.why + ", " + d.path + " is a console: waiting for the adapter"};
    if (wait_adapter) return {"", d.why + ": waiting for the adapter"};
    return d;
}
