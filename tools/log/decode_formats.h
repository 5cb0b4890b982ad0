// The rows of a decoded capture written out for people and for the tuning world's log viewers.
//
//   WriteCsv(out, d, all, wall)  header "time_s,afr,lambda,supply_v,warmup", one row per accepted
//                                frame; afr and lambda empty while the sensor warms up. all: also
//                                refused frames, garbage bytes, cut frames and line events, with
//                                "status" and "bytes" (hex) columns. wall: a "time" column of local
//                                ISO 8601 times in place of seconds
//   WriteMsl(out, d)             tab-separated text: quoted information lines, a row of names, a
//                                row of units, then one row per accepted frame
//   WriteMlg(out, d)             the binary log "MLVLG" version 1, big-endian, same fields
// In the two viewer formats a warming sensor reads 0.0 (0.00), as the display's digits do, with
// Warmup 1. Each returns false when a write failed.
#pragma once

#include <cstdio>

#include "capture_frames.h"

bool WriteCsv(FILE* out, const DecodedCapture& d, bool all, bool wall);
bool WriteMsl(FILE* out, const DecodedCapture& d);
bool WriteMlg(FILE* out, const DecodedCapture& d);
