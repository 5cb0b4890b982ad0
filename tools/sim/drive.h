// A deterministic drive, one frame at a time: the sensor warms up first (warm-up frames, the
// supply rising as the alternator takes over), then a loop of idle, load, cruise and overrun
// with seeded lengths and levels, smooth changes between them and a little noise.
//
//   StartDrive(d, seed)    a drive at its first moment; the same seed gives the same drive
//   DriveNextFrame(d)      advances the drive by one frame time and gives the frame sent then
//
// Levels: idle near 14.7, load rich near 12.5, cruise near 15, overrun lean beyond 17; the
// supply between 13.5 and 14.4 V while the engine runs.
#pragma once

#include <cstdint>

#include "sim/frames.h"
#include "sim/rng.h"

enum class DriveRegime { kWarmup, kIdle, kLoad, kCruise, kOverrun };

inline constexpr double kDriveWarmupS = 8.0;
inline constexpr double kDriveFrameS = 4.0 / 960.0;  // one frame at 9600 baud, back to back
inline constexpr uint8_t kRunningSupplyMin = 216;    // 13.55 V, the lowest raw step from 13.5 V
inline constexpr uint8_t kRunningSupplyMax = 229;    // 14.37 V, the highest up to 14.4 V

struct DriveState {
    SimRng rng;
    double time_s;         // since the start of the drive
    DriveRegime regime;    // the regime the drive is in (or heads for, while changing)
    double regime_left_s;  // until the next regime starts
    double target_afr, target_volts, afr_tau_s;
    double afr, volts;  // the smoothed levels, before noise
    double afr_noise;   // slow noise, in air-fuel units
};

void StartDrive(DriveState& d, uint64_t seed);
SimFrame DriveNextFrame(DriveState& d);
