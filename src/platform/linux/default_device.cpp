// The serial device to use: see default_device.h.
#include "platform/linux/default_device.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cstdlib>
#include <vector>

namespace {

// The adapters udev names: links that lead to a character device (a link left behind by an
// adapter just pulled out leads nowhere and is no adapter).
std::vector<std::string> Adapters(const std::string& by_id) {
    std::vector<std::string> found;
    DIR* d = opendir(by_id.c_str());
    if (d == nullptr) return found;
    while (const dirent* e = readdir(d)) {
        if (e->d_name[0] == '.') continue;
        const std::string path = by_id + "/" + e->d_name;
        struct stat st;
        if (stat(path.c_str(), &st) == 0 && S_ISCHR(st.st_mode)) found.push_back(path);
    }
    closedir(d);
    return found;
}

}  // namespace

ChosenDevice ChooseSerialDevice(const char* named, const char* com1, const std::string& by_id) {
    if (named != nullptr && *named != '\0') return {named, "the command line"};
    if (com1 != nullptr && *com1 != '\0') return {com1, "UEGO_COM1"};
    const std::vector<std::string> adapters = Adapters(by_id);
    if (adapters.size() == 1) return {adapters[0], "UEGO_COM1 unset, the one USB serial adapter"};
    if (adapters.empty()) return {kBuiltInSerialPort, "UEGO_COM1 unset, no USB serial adapter"};
    // Guessing among several could read another device's bytes as the controller's.
    return {kBuiltInSerialPort,
            "UEGO_COM1 unset, " + std::to_string(adapters.size()) + " USB serial adapters: name one with UEGO_COM1"};
}

ChosenDevice ChooseComDevice(const char* named) {
    return ChooseSerialDevice(named, std::getenv("UEGO_COM1"), kSerialByIdDir);
}
