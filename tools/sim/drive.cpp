// The simulated drive: see drive.h.
#include "sim/drive.h"

#include <algorithm>
#include <cmath>

namespace {

struct RegimeShape {
    double min_s, max_s;    // how long the regime lasts
    double afr_lo, afr_hi;  // the level it settles at
    double volts_lo, volts_hi;
    double afr_tau_s;  // how fast the mixture moves there
};

// Load and overrun come on fast (throttle opened or shut), idle and cruise settle slowly.
RegimeShape ShapeOf(DriveRegime r) {
    switch (r) {
        case DriveRegime::kIdle: return {5.0, 9.0, 14.55, 14.85, 13.55, 13.8, 0.6};
        case DriveRegime::kLoad: return {3.0, 6.0, 12.2, 12.8, 13.9, 14.2, 0.25};
        case DriveRegime::kCruise: return {6.0, 12.0, 14.8, 15.3, 14.0, 14.3, 0.8};
        case DriveRegime::kOverrun: return {2.0, 4.0, 17.6, 19.0, 14.1, 14.35, 0.3};
        case DriveRegime::kWarmup: break;
    }
    return {kDriveWarmupS, kDriveWarmupS, 14.7, 14.7, 12.4, 13.6, 1.0};
}

DriveRegime After(DriveRegime r) {
    switch (r) {
        case DriveRegime::kWarmup: return DriveRegime::kIdle;
        case DriveRegime::kIdle: return DriveRegime::kLoad;
        case DriveRegime::kLoad: return DriveRegime::kCruise;
        case DriveRegime::kCruise: return DriveRegime::kOverrun;
        case DriveRegime::kOverrun: return DriveRegime::kIdle;
    }
    return DriveRegime::kIdle;
}

void Enter(DriveState& d, DriveRegime r) {
    const RegimeShape s = ShapeOf(r);
    d.regime = r;
    d.regime_left_s += RngUniform(d.rng, s.min_s, s.max_s);
    d.target_afr = RngUniform(d.rng, s.afr_lo, s.afr_hi);
    d.target_volts = RngUniform(d.rng, s.volts_lo, s.volts_hi);
    d.afr_tau_s = s.afr_tau_s;
}

double Approach(double value, double target, double tau_s) {
    return value + (target - value) * (1.0 - std::exp(-kDriveFrameS / tau_s));
}

}  // namespace

void StartDrive(DriveState& d, uint64_t seed) {
    d = DriveState{};
    SeedRng(d.rng, seed);
    d.regime = DriveRegime::kWarmup;
    d.regime_left_s = kDriveWarmupS;
    const RegimeShape w = ShapeOf(DriveRegime::kWarmup);
    d.volts = RngUniform(d.rng, w.volts_lo, w.volts_lo + 0.2);  // the battery before the alternator
    d.target_volts = w.volts_hi;
    d.afr = 14.7;
}

SimFrame DriveNextFrame(DriveState& d) {
    d.time_s += kDriveFrameS;
    d.regime_left_s -= kDriveFrameS;
    if (d.regime_left_s <= 0.0) Enter(d, After(d.regime));

    constexpr double kVoltsTauS = 1.5;
    constexpr double kNoiseTauS = 0.2;
    d.volts = Approach(d.volts, d.target_volts, d.regime == DriveRegime::kWarmup ? 3.0 : kVoltsTauS);
    const double volts_noise = RngUniform(d.rng, -0.03, 0.03);
    if (d.regime == DriveRegime::kWarmup) {
        return MakeFrame(kWarmupAfr, SupplyByte(d.volts + volts_noise));
    }

    d.afr = Approach(d.afr, d.target_afr, d.afr_tau_s);
    d.afr_noise = Approach(d.afr_noise, RngUniform(d.rng, -1.4, 1.4), kNoiseTauS);
    const double afr = std::clamp(d.afr + d.afr_noise, 10.5, 19.8);
    // Held in whole raw steps, so that the volts the display derives stay within 13.5..14.4.
    const uint8_t supply = std::clamp(SupplyByte(d.volts + volts_noise), kRunningSupplyMin, kRunningSupplyMax);
    return MakeFrame(AfrByte(afr), supply);
}
