// Captures made from the simulator's scenarios, for the readers' tests and benchmarks.
//
//   kCorpusStartUs                      the wall-clock start every made capture carries
//   CaptureMaker                        a capture being made in memory
//   StartCapture(m, device, start)      the header (start kCorpusStartUs unless given, UTC+01:00)
//   PlayScenario(m, set, from_us, s)    s seconds of the scenario's line from from_us: bytes
//                                       grouped as a reader of the line gets them (those that
//                                       complete within 10 ms of each other), a checkpoint
//                                       each second
//   m.enc / EncodeEvent...              for line events and hand-made records
//   FinishCapture(m, time_us)           the Ended event and a last checkpoint; m.enc.out is the
//                                       whole file
//   SaveDriveCapture(path, s, start)    s seconds of the simulator's drive, recorded end to end
//                                       without a pause, saved at path; false when it cannot be
#pragma once

#include <cstdint>
#include <string>

#include "capture/capture_encoder.h"
#include "sim/scenario.h"

inline constexpr int64_t kCorpusStartUs = 1798020000000000;  // 2026-12-23 10:00:00 UTC

struct CaptureMaker {
    CaptureEncoder enc;
    int64_t last_checkpoint_us = 0;
};

void StartCapture(CaptureMaker& m, const std::string& device, int64_t start_unix_us = kCorpusStartUs);
int64_t PlayScenario(CaptureMaker& m, const ScenarioSettings& set, int64_t from_us, double seconds);
void FinishCapture(CaptureMaker& m, int64_t time_us);
bool SaveCapture(const CaptureMaker& m, const std::string& path);
bool SaveDriveCapture(const std::string& path, double seconds, int64_t start_unix_us = kCorpusStartUs);
