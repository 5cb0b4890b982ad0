// Reading conversion: see reading.h.
#include "measure/reading.h"

#include <algorithm>

bool LambdaMode;
int16_t DisplayValue;
int16_t Digits[4];
int16_t ChartValue;
int16_t PrevChartValue;

// Limits first, so lambda is always derived from a ratio of 10.0 to 22.0.
int ReadoutAfrTenths(uint8_t afr) { return std::clamp<int>(afr, 100, 220); }

// Lambda in hundredths, truncated: an exact quotient occurs only at 147, so integer division
// gives what the floating-point form gives for every input.
int LambdaHundredths(int afr_tenths) { return afr_tenths * 100 / 147; }

void ResetReadingState() {
    LambdaMode = false;
    DisplayValue = 0;
    Digits[1] = Digits[2] = Digits[3] = 0;
    ChartValue = 0;
    PrevChartValue = 0;
}

void ConvertReading() {
    PrevChartValue = ChartValue;
    int value = ReadoutAfrTenths(Frame[2]);
    ChartValue = static_cast<int16_t>(std::clamp<int>(Frame[2], 100, 250));
    if (LambdaMode) value = LambdaHundredths(value);
    DisplayValue = static_cast<int16_t>(value);
    Digits[1] = static_cast<int16_t>(value / 100);
    Digits[2] = static_cast<int16_t>(value % 100 / 10);
    Digits[3] = static_cast<int16_t>(value % 10);
    if (SensorWarmingUp(Frame)) Digits[1] = Digits[2] = Digits[3] = 0;
}

bool SensorWarmingUp(const SensorFrame& f) { return f[2] == kWarmupAfr; }

double ReadoutAfr(const SensorFrame& f) { return ReadoutAfrTenths(f[2]) / 10.0; }

double ReadoutLambda(const SensorFrame& f) { return LambdaHundredths(ReadoutAfrTenths(f[2])) / 100.0; }

double FrameSupplyVolts(const SensorFrame& f) { return SupplyVolts(f[3]); }

bool SensorWarmingUp() { return SensorWarmingUp(Frame); }

double ReadoutAfr() { return ReadoutAfr(Frame); }

double ReadoutLambda() { return ReadoutLambda(Frame); }

double FrameSupplyVolts() { return FrameSupplyVolts(Frame); }

// round(raw x 32 / 51), which never falls on a half, so no tie-breaking is needed.
int SupplyTenths(uint8_t raw) { return (64 * raw + 51) / 102; }

double SupplyVolts(uint8_t raw) { return SupplyTenths(raw) / 10.0; }
