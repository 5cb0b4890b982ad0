// An ECU log written out again with the wideband's fields after all of its own.
//
//   kWidebandFields          the names' endings (after the prefix), units, scale and digits
//   MergeJob                 the log, the capture's readings, the alignment, the prefix and the
//                            note for the header
//   CheckFieldNames(job, problem)  the names fit the log's format and none is the ECU's already;
//                            the binary header can take five more fields
//   WriteMerged(out, job)    the merged log in job.format; false when a write failed
// In the ECU log's own format every byte of the ECU's is kept: in the binary log each record's
// values are followed by ours (its checksum grows by our bytes' sum), in the text logs each row's
// text by our cells. Into another format (merge_convert.h) the values are kept.
//   For both writers: BufferedOut (common/buffered_out.h), WidebandDefinitions and
//   PutWidebandDefinitions (the wideband's fields' binary definitions, as a list or into a header
//   of a version), RowReading (the reading for an ECU row), WidebandValues (its five binary
//   values), PutWidebandCells (its five text cells)
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "log/common/buffered_out.h"
#include "log/merge/ecu_log.h"
#include "log/merge/merge_align.h"
#include "log/merge/merge_readings.h"
#include "log/merge/mlg_layout.h"

struct WidebandField {
    const char* name;
    const char* units;
    float scale;
    int8_t digits;
};

inline constexpr WidebandField kWidebandFields[] = {
    {"AFR", "AFR", 0.1f, 1}, {"Lambda", "Lambda", 0.01f, 2}, {"Volts", "V", 0.1f, 1},
    {"Warmup", "", 1.0f, 0}, {"Offline", "", 1.0f, 0},
};

struct MergeJob {
    const EcuLog* log;
    LogFormat format;  // of the output
    const ReadingTrack* track;
    Alignment alignment;
    std::string prefix;
    std::string note;  // one line, for the header
};

inline constexpr int kWidebandFieldCount = sizeof kWidebandFields / sizeof kWidebandFields[0];

bool CheckFieldNames(const MergeJob& job, std::string& problem);
bool WriteMerged(FILE* out, const MergeJob& job);

std::vector<MlgDefinition> WidebandDefinitions(const std::string& prefix);
void PutWidebandDefinitions(std::string& head, const std::string& prefix, int version);
WidebandReading RowReading(const MergeJob& job, size_t row);
void WidebandValues(const WidebandReading& r, uint8_t values[kWidebandFieldCount]);
void PutWidebandCells(std::string& out, const WidebandReading& r, char sep);

// merge_convert.cpp
bool CheckConvertible(const MergeJob& job, std::string& problem);
void WriteConverted(BufferedOut& out, const MergeJob& job);
