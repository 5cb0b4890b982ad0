// Reading conversion: the current frame turned into the numbers the display shows.
//
//   ConvertReading()   from Frame[2] and LambdaMode: PrevChartValue := ChartValue, then
//                      DisplayValue (air-fuel x 10 limited to 100..220, or lambda x 100 from it,
//                      truncated), Digits (its hundreds, tens, units; 0 0 0 while warming up),
//                      ChartValue (air-fuel x 10 limited to 100..250)
//   SupplyVolts(raw)   the supply voltage in volts, to one decimal (raw x 3.2 / 51, rounded)
//   SupplyTenths(raw)  the same in whole tenths of a volt
#pragma once

#include <cstdint>

inline constexpr int16_t kStartChartValue = 147;  // 14.7, the chemically correct ratio

extern int16_t DisplayValue;
extern int16_t Digits[4];  // Digits[1]..Digits[3]
extern int16_t ChartValue;
extern int16_t PrevChartValue;

void ResetReadingState();

void ConvertReading();
int SupplyTenths(uint8_t raw);
double SupplyVolts(uint8_t raw);
