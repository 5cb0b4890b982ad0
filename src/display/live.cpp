// The live display: see live.h.
#include "display/live.h"

#include "display/screens.h"
#include "display/surface.h"
#include "link/sensor_line.h"
#include "measure/number_text.h"
#include "measure/reading.h"
#include "platform/pc_machine.h"

#include <optional>
#include <string>
#include <utility>

int16_t ChartX;
int16_t RefreshCount;
bool WarmupShown;
int16_t ShownDigits[4];

namespace {

// The voltage drawn last, painted out before the next is drawn; none before the first.
std::optional<double> PrevSupplyVolts;

constexpr int kBlue = kPcBlue, kGreen = kPcGreen, kWhite = kPcWhite;
constexpr char kWarmupText[] = "* WARMUP *";
constexpr int kAfrDigitX[4] = {0, 100, 200, 400};
constexpr int kLambdaDigitX[4] = {0, 100, 300, 400};

// What the link status and the supply texts show, so that a pass draws them only when that
// changes: redrawing a text that stands costs as much as any change, and a pass seldom has one.
struct ShownTexts {
    // Drawn since they were last forgotten.
    bool link_stands = false;
    bool supply_stands = false;
    bool digits_stand = false;
    bool offline = false;  // which of the link texts is the white one
    std::string supply;    // the supply text in white, "" while none is
    // What the supply text was made from: the same reading makes the same text, so it is
    // only formatted again when the reading changed.
    double supply_volts = 0.0;
    bool supply_warming = false;
};

ShownTexts shown;

// The values that live for one run of the display loop.
void StartRun(int16_t chart_x) {
    ChartX = chart_x;
    RefreshCount = 0;
    WarmupShown = false;
    PrevSupplyVolts.reset();
    shown = ShownTexts{};
}

}  // namespace

void ResetLiveState() {
    StartRun(0);
    ShownDigits[1] = ShownDigits[2] = ShownDigits[3] = 0;
}

void StartLiveDisplay() { StartRun(1); }

void ForgetShownTexts() { shown.link_stands = shown.supply_stands = shown.digits_stand = false; }

int16_t ChartY(int16_t chart_value) {
    int16_t y = static_cast<int16_t>(4 * chart_value - 240);
    return y > 440 ? int16_t{440} : y;
}

void ShowWarmup() {
    if (SensorWarmingUp()) {
        SetTextSize(2);
        SetPenColour(kGreen);
        DrawText(20, 18, kWarmupText);
        WarmupShown = true;
    } else if (WarmupShown) {
        SetTextSize(2);
        SetPenColour(kBlue);
        DrawText(20, 18, kWarmupText);
        WarmupShown = false;
    }
}

void ShowLinkStatus() {
    if (shown.link_stands && shown.offline == Offline) return;
    SetTextSize(1);
    SetPenColour(Offline ? kWhite : kBlue);
    DrawText(554, 16, " UEGO");
    DrawText(550, 25, "OFFLINE");
    shown.link_stands = true;
    shown.offline = Offline;
}

void RefreshReadout() {
    const int* x = LambdaMode ? kLambdaDigitX : kAfrDigitX;
    SetTextSize(12);
    SetPenColour(kBlue);
    for (int i = 1; i <= 3; ++i)
        if (ShownDigits[i] != Digits[i]) DrawText(x[i], 60, IntToText(ShownDigits[i]));
    // A digit that stands in white would only be drawn over itself.
    SetPenColour(kWhite);
    for (int i = 1; i <= 3; ++i)
        if (!shown.digits_stand || ShownDigits[i] != Digits[i]) DrawText(x[i], 60, IntToText(Digits[i]));
    for (int i = 1; i <= 3; ++i) ShownDigits[i] = Digits[i];
    shown.digits_stand = true;
    RefreshCount = 0;
}

void PlotChartSample() {
    SetLineMode(LineStyle::kSolid, 3);
    SetPenColour(kWhite);
    ChartX = static_cast<int16_t>(ChartX + 3);
    DrawLine(ChartX + 60, ChartY(PrevChartValue), ChartX + 63, ChartY(ChartValue));
}

void ShowSupplyVolts() {
    const double volts = FrameSupplyVolts();
    const bool warming = SensorWarmingUp();
    if (!shown.supply_stands || volts != shown.supply_volts || warming != shown.supply_warming) {
        std::string text = warming ? std::string() : RealToText(volts);
        if (!shown.supply_stands || text != shown.supply) {
            SetTextSize(1);
            SetPenColour(kBlue);
            if (PrevSupplyVolts.has_value()) DrawText(590, 447, RealToText(*PrevSupplyVolts));
            SetPenColour(kWhite);
            if (!text.empty()) DrawText(590, 447, text);
            shown.supply = std::move(text);
            shown.supply_stands = true;
        }
        shown.supply_volts = volts;
        shown.supply_warming = warming;
    }
    PrevSupplyVolts = volts;
}

void RestartChart() {
    ForgetShownTexts();
    ChartX = 1;
    SetFillColour(kBlue);
    FillBar(40, 160, 615, 440);
    DrawChartGrid();
    // A trace along the band's top or bottom row also covered the row beyond it. Between
    // the ticks only: their end pixels at x = 80 and 580 belong to the grid.
    SetPenColour(kBlue);
    DrawLine(81, 441, 579, 441);
    DrawLine(81, 159, 579, 159);
}
