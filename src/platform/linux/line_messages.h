// The display's account of its serial line on stderr: one line when the state changes, never
// one while it holds, however often the reopening is tried. The screen never shows these.
//
//   TellDevices(com1, why, lpt1) at start: the serial device and the printer in use, and why
//                                that device (default_device.h)
//   TellOpenResult(path, r)      after every open attempt: "opened", "back" (after a loss), or
//                                why it cannot be opened, when that is news
//   TellLineLost(path)           the device went away while in use
//   TellSilence(path)            a byte wait of the open device ran to its deadline: the
//                                display shows OFFLINE (said once a silence)
//   TellBytesAgain(path)         a byte arrived: after a silence that was said, it is over
//   TellPrinterFailure(path, e)  a printed line failed with errno e (the report stops there);
//                                ECANCELED: given up because the program is ending
#pragma once

#include <string>

#include "platform/linux/serial_device.h"

void TellDevices(const std::string& com1, const std::string& why, const std::string& lpt1);
void TellOpenResult(const std::string& path, const SerialOpenResult& r);
void TellLineLost(const std::string& path);
void TellSilence(const std::string& path);
void TellBytesAgain(const std::string& path);
void TellPrinterFailure(const std::string& path, int error);
