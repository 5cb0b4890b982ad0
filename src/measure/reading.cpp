// Reading conversion: see reading.h.
#include "measure/reading.h"

#include <algorithm>

#include "app/mode.h"
#include "link/frame_receiver.h"

int16_t DisplayValue;
int16_t Digits[4];
int16_t ChartValue;
int16_t PrevChartValue;

void ResetReadingState() {
    DisplayValue = 0;
    Digits[1] = Digits[2] = Digits[3] = 0;
    ChartValue = 0;
    PrevChartValue = 0;
}

void ConvertReading() {
    PrevChartValue = ChartValue;
    const int afr = Frame[2];
    // Limits first, so lambda is always derived from a ratio of 10.0 to 22.0.
    int value = std::clamp(afr, 100, 220);
    ChartValue = static_cast<int16_t>(std::clamp(afr, 100, 250));
    // Lambda in hundredths, truncated: an exact quotient occurs only at 147, so integer
    // division gives what the floating-point form gives for every input.
    if (LambdaMode) value = value * 100 / 147;
    DisplayValue = static_cast<int16_t>(value);
    Digits[1] = static_cast<int16_t>(value / 100);
    Digits[2] = static_cast<int16_t>(value % 100 / 10);
    Digits[3] = static_cast<int16_t>(value % 10);
    if (afr == kWarmupAfr) Digits[1] = Digits[2] = Digits[3] = 0;
}

// round(raw x 32 / 51), which never falls on a half, so no tie-breaking is needed.
int SupplyTenths(uint8_t raw) { return (64 * raw + 51) / 102; }

double SupplyVolts(uint8_t raw) { return SupplyTenths(raw) / 10.0; }
