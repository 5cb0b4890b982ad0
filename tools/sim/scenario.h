// What the simulated controller sends, byte slot by byte slot (one slot = one byte time at
// 9600 baud, 1/960 s). Pure: no clock and no device, so a test can run hours of line in a blink.
//
//   StartScenario(s, set, replay)   a scenario at its first slot; replay holds the bytes of
//                                   the replay scenario (empty for the others)
//   NextLineByte(s, b)              the next slot: true with its byte in b, false when the line
//                                   is silent in it
//   ScenarioName(kind)              the name used on the command line
//   ScenarioByName(name, kind)      the kind of a command-line name; false when unknown
//
//   steady   one frame again and again (afr, volts)
//   drive    the drive of drive.h (seed)
//   dropout  steady, then silent for silence_s after every every_s (whole frames only)
//   noise    steady, each byte replaced by another with probability rate (seed)
//   quote    steady, each frame sent with air-fuel byte 0x22 (checksum right) with
//            probability rate (seed)
//   replay   the replay bytes as they are, once and then silence, or over and over with loop
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sim/drive.h"
#include "sim/frames.h"
#include "sim/rng.h"

inline constexpr int kByteSlotsPerSecond = 960;  // 9600 baud, 10 bits a byte (8N1)

enum class ScenarioKind { kSteady, kDrive, kDropout, kNoise, kQuote, kReplay };

inline constexpr double kDefaultAfr = 14.7;
inline constexpr double kDefaultVolts = 13.8;
inline constexpr uint64_t kDefaultSeed = 1;
inline constexpr double kDefaultEveryS = 10.0;
inline constexpr double kDefaultSilenceS = 3.0;
inline constexpr double kDefaultNoiseRate = 0.01;
inline constexpr double kDefaultQuoteRate = 0.5;

struct ScenarioSettings {
    ScenarioKind kind = ScenarioKind::kSteady;
    double afr = kDefaultAfr;
    double volts = kDefaultVolts;
    uint64_t seed = kDefaultSeed;
    double every_s = kDefaultEveryS;
    double silence_s = kDefaultSilenceS;
    double rate = kDefaultNoiseRate;
    bool loop = false;
};

struct ScenarioState {
    ScenarioSettings set;
    std::vector<uint8_t> replay;
    size_t replay_pos;
    uint64_t slot;          // slots given so far
    SimFrame steady;        // the frame of the steady reading
    SimFrame frame;         // the frame being sent
    int frame_pos;          // its next byte; kFrameBytes when a new frame is due
    uint64_t on_slots;      // dropout: slots of frames, then
    uint64_t silent_slots;  // slots of silence
    SimRng rng;
    DriveState drive;
};

void StartScenario(ScenarioState& s, const ScenarioSettings& set, std::vector<uint8_t> replay);
bool NextLineByte(ScenarioState& s, uint8_t& b);
const char* ScenarioName(ScenarioKind kind);
bool ScenarioByName(const std::string& name, ScenarioKind& kind);
