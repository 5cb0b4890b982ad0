// Which serial device the controller is on when the user names none, for the display, the
// recorder and doctor alike.
//
//   ChooseSerialDevice(named, com1, by_id)   named (a command-line argument) if given, else
//                            com1 (the value of UEGO_COM1) if set, else the one USB serial
//                            adapter listed in the directory by_id (kSerialByIdDir outside
//                            tests) when there is exactly one, else /dev/ttyS0; with why, in
//                            a few words for a message: "UEGO_COM1", "UEGO_COM1 unset, the
//                            one USB serial adapter", "UEGO_COM1 unset, no USB serial adapter"
//   ChooseComDevice(named)   the same from this process's UEGO_COM1 and the real by-id list
//   IsConsoleTty(path, root) the tty at path (a link followed) is one the kernel's console
//                            writes to, as root's sys/class/tty/console/active and
//                            proc/consoles list them (root "" for the real system)
//   ChooseRecordDevice(com1, by_id, root, wait_adapter)   for a recorder that nobody named a
//                            device: the same choice, but the built-in port only when it is no
//                            console and wait_adapter is false; otherwise path "" (the adapter
//                            is waited for) and why says so. A console set to 9600 baud would
//                            turn to garbage, and its messages would be recorded as bytes
#pragma once

#include <string>

inline constexpr char kSerialByIdDir[] = "/dev/serial/by-id";
inline constexpr char kBuiltInSerialPort[] = "/dev/ttyS0";

struct ChosenDevice {
    std::string path;
    std::string why;
};

ChosenDevice ChooseSerialDevice(const char* named, const char* com1, const std::string& by_id);
ChosenDevice ChooseComDevice(const char* named = nullptr);
bool IsConsoleTty(const std::string& path, const std::string& root);
ChosenDevice ChooseRecordDevice(const char* com1, const std::string& by_id, const std::string& root, bool wait_adapter);
