// The recording itself, once the command line is read: the tap between the controller's
// device, the capture file and (with --exec) the program behind it.
//
//   RunRecording(o)   records until a stop signal, or until o.exec ends; gives the exit code
//                     (see uego-log record --help for what each one means)
// One thread waits on the device, a signal descriptor, the program's pseudo-terminal and a
// once-a-second timer; it wakes for bytes, signals, and the sync and status, never otherwise.
// Each byte is forwarded the moment it is read: on a line that brings one byte at a time that
// is a wake per byte, since any gather long enough to save wakes delays the display more.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "log/record/capture_dir.h"
#include "serial/default_device.h"

struct RecordOptions {
    std::string device;                       // "": none yet, the adapter is looked for
    bool look_for_adapter = false;            // nobody named a device: the one USB adapter is
    std::string by_id = kSerialByIdDir;       // looked for here, and taken when it comes
    std::string device_why;                   // why no device was taken at the start
    std::string output;                       // the file to create, or
    std::string dir;                          // a directory of drives, a capture each (capture_dir.h)
    int64_t split_idle_ns = 300'000'000'000;  // --dir: a silence this long ends a drive
    KeepRule keep;                            // --dir: what is deleted to keep room
    std::vector<std::string> exec;            // empty: record only
};

int RunRecording(const RecordOptions& o);
