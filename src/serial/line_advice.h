// The user's sentence for a serial device that cannot be opened: why, and what to do, in one
// line, shared by the display's messages and `uego-log doctor`.
//
//   LineOpenProblem(path, r)   for a failed SerialDeviceOpen: "cannot open: Permission denied -
//                              the device belongs to group dialout: sudo usermod -aG dialout
//                              $USER, then log in again" (no program name, no path in front).
//                              Looks at the device (owner, group, holders in /proc, the
//                              adapters present) only when r says it failed
//   SameLineProblem(a, b)      the two failures are the same to the user (a retry that fails
//                              the same way is not news; a path that is no serial device
//                              fails the same way only while it stays the same kind of file)
#pragma once

#include <string>

#include "serial/serial_device.h"

std::string LineOpenProblem(const std::string& path, const SerialOpenResult& r);
bool SameLineProblem(const SerialOpenResult& a, const SerialOpenResult& b);
