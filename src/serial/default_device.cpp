// The serial device to use: see default_device.h.
#include "serial/default_device.h"

#include <cstdlib>
#include <vector>

#include "serial/serial_inventory.h"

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
