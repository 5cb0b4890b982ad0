// The bridge itself, once the command line is read: a tap on the controller's line (tap.h)
// that follows the reading the display shows (bridge_reading.h) and sends it on every output.
//
//   RunBridge(o)   bridges until a stop signal, or until o.exec ends; gives the exit code (as
//                  record's: 0 after a stop signal without a program, else the program's own,
//                  127 when it cannot run; 1 when an output cannot be opened at the start)
// One thread waits on the line, the signals, the program's terminal and the outputs. The CAN
// frame goes every 10 ms on a schedule kept from the start (a late wake sends the slots it
// missed, up to kCanCatchUp; a longer stall skips them and counts them); the RealDash frame
// goes with every accepted frame, on every change of the reading's state and at least once a
// second.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "log/bridge/bridge_outputs.h"
#include "log/bridge/can_frame.h"

inline constexpr int64_t kCanPeriodNs = 10000000LL;
inline constexpr int kCanCatchUp = 10;

struct BridgeOptions {
    std::string device;
    std::vector<BridgeOutput> outputs;
    CanFormat can_format = CanFormat::kAemnet;
    int can_index = 0;
    uint32_t realdash_id = 0x0C80;
    std::vector<std::string> exec;  // empty: bridge only
};

int RunBridge(BridgeOptions& o);
