// The display's account of its serial line on stderr, in its own words: one line when the state
// changes, never one while it holds, however often the reopening is tried (reopening_line.h
// judges which). The screen never shows these.
//
//   TellDevices(com1, why, lpt1) at start: the serial device and the printer in use, and why
//                                that device (default_device.h)
//   TellLineNews(l, news)        what reopening_line.h judged news of the line: "opened",
//                                "back" (after a loss), why it cannot be opened, or "lost"
//   TellSilence(l)               a byte wait of the open device ran to its deadline: the
//                                display shows OFFLINE (said once a silence)
//   TellBytesAgain(path)         a byte arrived: after a silence that was said, it is over
//   TellPrinterFailure(path, e)  a printed line failed with errno e (the report stops there);
//                                ECANCELED: given up because the program is ending
#pragma once

#include <string>

#include "serial/reopening_line.h"

void TellDevices(const std::string& com1, const std::string& why, const std::string& lpt1);
void TellLineNews(const ReopeningLine& l, LineNews news);
void TellSilence(const ReopeningLine& l);
void TellBytesAgain(const std::string& path);
void TellPrinterFailure(const std::string& path, int error);
