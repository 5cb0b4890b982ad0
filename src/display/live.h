// The live display, drawn over the static screen in every pass of the display loop.
//
//   StartLiveDisplay()  a run's starting values: ChartX 1, RefreshCount 0, no warm-up shown,
//                       no supply voltage drawn yet
//   ForgetShownTexts()  the link, supply and readout texts are drawn again at their next
//                       showing; for after the whole static screen is drawn (RestartChart
//                       does it itself)
//   ShowWarmup()        "* WARMUP *" in green while the sensor warms up, painted out after
//   ShowLinkStatus()    " UEGO" / "OFFLINE" in white while Offline, in background otherwise;
//                       drawn only when that changed or was forgotten
//   RefreshReadout()    paints out the changed shown digits, draws the current ones at the
//                       places of the current units (those already standing there are not
//                       drawn over themselves); RefreshCount := 0
//   PlotChartSample()   ChartX += 3; a 3-pixel segment from the previous to the current chart
//                       value, on the scale y = 4v - 240 pinned at 440
//   ShowSupplyVolts()   paints out the last voltage text, draws the new one (none while warming
//                       up); nothing when the text stays the same and was not forgotten
//   RestartChart()      clears the chart band, redraws the grid, starts again at ChartX 1
// Texts are removed by drawing the very same text again in the background colour. The numbers
// come from measure/, the link state from link/.
//
// Who writes what: all variables here are written only by this module, except RefreshCount,
// which the display loop (app/) also counts up once per online pass. The display loop runs
// RefreshReadout once RefreshCount is past kRefreshPasses (every sixth online pass), and
// RestartChart once ChartX is past kChartLastX (the trace has reached the grid's right end).
#pragma once

#include <cstdint>

inline constexpr int16_t kRefreshPasses = 5;
inline constexpr int16_t kChartLastX = 530;

extern int16_t ChartX;
extern int16_t RefreshCount;
extern bool WarmupShown;
extern int16_t ShownDigits[4];  // ShownDigits[1]..ShownDigits[3]

void ResetLiveState();

int16_t ChartY(int16_t chart_value);
void StartLiveDisplay();
void ForgetShownTexts();
void ShowWarmup();
void ShowLinkStatus();
void RefreshReadout();
void PlotChartSample();
void ShowSupplyVolts();
void RestartChart();
