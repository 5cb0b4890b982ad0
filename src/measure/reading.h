// Reading conversion: a frame turned into every number the screen and the report show, in
// the units the user chose. Nothing above this layer reads the bytes of a frame.
//
//   ConvertReading()    from Frame[2] and LambdaMode: PrevChartValue := ChartValue, then
//                       DisplayValue (air-fuel x 10 limited to 100..220, or lambda x 100 from it,
//                       truncated), Digits (its hundreds, tens, units; 0 0 0 while warming up),
//                       ChartValue (air-fuel x 10 limited to 100..250)
//   SensorWarmingUp(f)  frame f says the sensor is still warming up (air-fuel 0xFE)
//   ReadoutAfr(f)       f's air-fuel ratio as the readout shows it (10.0..22.0)
//   ReadoutLambda(f)    its lambda as the lambda readout shows it, truncated to hundredths
//   FrameSupplyVolts(f) f's supply voltage, SupplyVolts(f[3])
//   The same four without f: of the current frame, Frame (what the display and the report
//   use; a tool that reads frames of its own passes them and leaves Frame alone)
//   SupplyVolts(raw)    the supply voltage in volts, to one decimal (raw x 3.2 / 51, rounded)
//   SupplyTenths(raw)   the same in whole tenths of a volt
//   ReadoutAfrTenths(afr)   the readout of an air-fuel byte in tenths (limited to 100..220)
//   LambdaHundredths(t)     the lambda readout of such tenths, in hundredths, truncated
//                       (the two rules ConvertReading uses, also for the tools that read
//                       recordings frame by frame)
//
// Who writes what: LambdaMode is written by app/ (the A and L keys) and read here and by
// display/; the other variables are written only by ConvertReading (and the resets).
#pragma once

#include <cstdint>

#include "link/frame_receiver.h"

inline constexpr int16_t kStartChartValue = 147;  // 14.7, the chemically correct ratio

extern bool LambdaMode;  // false: air-fuel ratio units; true: lambda
extern int16_t DisplayValue;
extern int16_t Digits[4];  // Digits[1]..Digits[3]
extern int16_t ChartValue;
extern int16_t PrevChartValue;

void ResetReadingState();

void ConvertReading();
bool SensorWarmingUp(const SensorFrame& f);
double ReadoutAfr(const SensorFrame& f);
double ReadoutLambda(const SensorFrame& f);
double FrameSupplyVolts(const SensorFrame& f);
bool SensorWarmingUp();
double ReadoutAfr();
double ReadoutLambda();
double FrameSupplyVolts();
int SupplyTenths(uint8_t raw);
int ReadoutAfrTenths(uint8_t afr);
int LambdaHundredths(int afr_tenths);
double SupplyVolts(uint8_t raw);
