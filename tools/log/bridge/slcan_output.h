// A USB-CAN adapter speaking the Lawicel serial protocol (slcan): CR-ended ASCII commands,
// S0..S8 the bit rate, O open, C close, t and T a frame with an 11-bit or 29-bit ID. The
// adapter answers CR for a command done and BEL for one refused.
//
//   ParseSlcanBitrate(text, code)   10k 20k 50k 100k 125k 250k 500k 800k 1M (or in bits a
//                                   second, 500000): the S command's digit; false otherwise
//   OpenSlcan(path, code, error)    the adapter opened (frame_port.h) and set up: C, S<code>,
//                                   O. Its descriptor, or -1 with the reason
//   SlcanText(frame)                "T0000018088000...\r" or "t1908A0..."
//   TakeSlcanAnswers(a, fd)         the adapter's answers read; the refusals counted into
//                                   a.refused (the first answer, to the C of a closed channel,
//                                   aside). False once the adapter has hung up or failed
//   CloseSlcan(fd)                  C sent (the channel closed), then the device
#pragma once

#include <string>

#include "log/bridge/can_frame.h"

struct SlcanAnswers {
    int answers = 0;   // since the adapter was set up
    long refused = 0;  // BEL answers
};

bool ParseSlcanBitrate(const std::string& text, int& code);
int OpenSlcan(const std::string& path, int code, std::string& error);
std::string SlcanText(const CanFrame& frame);
bool TakeSlcanAnswers(SlcanAnswers& a, int fd);
void CloseSlcan(int fd);
