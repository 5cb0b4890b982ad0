// An ECU log written out again with the wideband's fields after all of its own.
//
//   kWidebandFields          the names' endings (after the prefix), units, scale and digits
//   MergeJob                 the log, the capture's readings, the alignment, the prefix and the
//                            note for the header
//   CheckFieldNames(job, problem)  the names fit the log's format and none is the ECU's already;
//                            the binary header can take five more fields
//   WriteMerged(out, job)    the merged log in the ECU log's own format; false when a write
//                            failed
// Every byte of the ECU's is kept: in the binary log each record's values are followed by ours
// (its checksum grows by our bytes' sum), in the text logs each row's text by our cells.
#pragma once

#include <cstdio>
#include <string>

#include "ecu_log.h"
#include "merge_align.h"
#include "merge_readings.h"

struct WidebandField {
    const char* name;
    const char* units;
    float scale;
    int8_t digits;
};

inline constexpr WidebandField kWidebandFields[] = {
    {"AFR", "AFR", 0.1f, 1},  {"Lambda", "Lambda", 0.01f, 2}, {"Volts", "V", 0.1f, 1},
    {"Warmup", "", 1.0f, 0}, {"Offline", "", 1.0f, 0},
};

struct MergeJob {
    const EcuLog* log;
    const ReadingTrack* track;
    Alignment alignment;
    std::string prefix;
    std::string note;  // one line, for the header
};

bool CheckFieldNames(const MergeJob& job, std::string& problem);
bool WriteMerged(FILE* out, const MergeJob& job);
