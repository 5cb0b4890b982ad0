// The serial device's modem-line calls, recorded: no pseudo-terminal has modem lines to read
// back, so a test sees here what was asked of them.
//
//   RecordingModemLines rec;  from here to the end of the scope every call is recorded instead
//                             of made, and answered with ModemLines().answer (0: done; else
//                             failed with that errno)
//   ModemLines().calls        what was asked, in order: "DTR on", "RTS off", ...
#pragma once

#include <sys/ioctl.h>

#include <cerrno>
#include <string>
#include <vector>

#include "serial/serial_device.h"

struct ModemLineRecord {
    std::vector<std::string> calls;
    int answer = 0;
};

inline ModemLineRecord& ModemLines() {
    static ModemLineRecord record;
    return record;
}

inline int RecordModemLine(int, unsigned long request, int line) {
    std::string call = line == TIOCM_DTR ? "DTR" : line == TIOCM_RTS ? "RTS" : "line " + std::to_string(line);
    call += request == TIOCMBIS ? " on" : request == TIOCMBIC ? " off" : " by request " + std::to_string(request);
    ModemLines().calls.push_back(call);
    if (ModemLines().answer == 0) return 0;
    errno = ModemLines().answer;
    return -1;
}

struct RecordingModemLines {
    SerialModemLineFn saved = SerialModemLineCall;
    RecordingModemLines() {
        ModemLines() = {};
        SerialModemLineCall = RecordModemLine;
    }
    ~RecordingModemLines() { SerialModemLineCall = saved; }
    RecordingModemLines(const RecordingModemLines&) = delete;
    RecordingModemLines& operator=(const RecordingModemLines&) = delete;
};
