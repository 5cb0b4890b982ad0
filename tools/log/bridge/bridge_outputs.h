// The bridge's outputs, each as the user named it: opened at the start, sent to, and when one
// fails later, closed with one line said and tried again every second (an slcan adapter set
// up again) while the others go on.
//
//   ParseOutput(kind, given, o, error)   --can's "slcan:DEVICE[,BITRATE]" or
//                                   "socketcan:IFACE", --realdash's "tcp:[ADDR:]PORT" or
//                                   "serial:DEVICE" into o; false naming the value refused
//   OpenOutput(o, error)            the first open; false with the reason
//   IsCanOutput(o)                  slcan or socketcan: sent the CAN frame every 10 ms
//   SendCanFrame(o, frame, now, said)        one CAN frame (dropped when it is behind)
//   SendRealDash(o, bytes, n, now, said)     one RealDash frame
//   OutputFds(o, fds)               the descriptors to wait on for reading (answers, phones,
//                                   the listening socket)
//   ServiceOutput(o, readable, now, said)    what those brought read; a phone stalled closed;
//                                   a failed output tried again once its second has come
//   OutputSummary(o, seconds)       the closing line: frames sent and dropped
//   CloseOutput(o)
// `said` gets whole complaint lines ("uego-log: NAME: what happened").
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "log/bridge/can_frame.h"
#include "log/bridge/realdash_server.h"
#include "log/bridge/slcan_output.h"

inline constexpr int64_t kOutputRetryNs = 1000000000LL;

enum class OutputKind : uint8_t { kSlcan, kSocketCan, kRealDashTcp, kRealDashSerial };

struct BridgeOutput {
    OutputKind kind = OutputKind::kSlcan;
    std::string name;      // as given, "slcan:/dev/ttyACM0"
    std::string target;    // the device or the interface
    int bitrate_code = 6;  // slcan: S6, 500 kbit/s
    int fd = -1;           // the device or socket while open
    std::string pending;   // the rest of a frame the device took only in part
    SlcanAnswers answers;
    long refused_said = 0;  // refusals when the first was said (0: none said yet)
    RealDashServer server;
    int64_t retry_at = 0;  // while closed after a failure
    long sent = 0, dropped = 0;
};

bool ParseOutput(bool can, const std::string& given, BridgeOutput& o, std::string& error);
bool OpenOutput(BridgeOutput& o, std::string& error);
bool IsCanOutput(const BridgeOutput& o);
void SendCanFrame(BridgeOutput& o, const CanFrame& frame, int64_t now_ns, std::vector<std::string>& said);
void SendRealDash(BridgeOutput& o, const uint8_t* bytes, size_t n, int64_t now_ns, std::vector<std::string>& said);
void OutputFds(const BridgeOutput& o, std::vector<int>& fds);
void ServiceOutput(BridgeOutput& o, const std::vector<int>& readable, int64_t now_ns, std::vector<std::string>& said);
std::string OutputSummary(const BridgeOutput& o, double seconds);
void CloseOutput(BridgeOutput& o);
