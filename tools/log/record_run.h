// The recording itself, once the command line is read: the tap between the controller's
// device, the capture file and (with --exec) the program behind it.
//
//   RunRecording(o)   records until a stop signal, or until o.exec ends; gives the exit code
//                     (see uego-log record --help for what each one means)
// One thread polls the device, a signal descriptor and the program's pseudo-terminal; it wakes
// for bytes, signals, and the once-a-second sync and status, never otherwise.
#pragma once

#include <string>
#include <vector>

struct RecordOptions {
    std::string device;
    std::string output;             // the file to create
    std::vector<std::string> exec;  // empty: record only
};

int RunRecording(const RecordOptions& o);
