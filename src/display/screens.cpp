// The static screens and the chart grid: see screens.h.
#include "display/screens.h"

#include "display/surface.h"
#include "measure/reading.h"
#include "platform/pc_machine.h"

namespace {

constexpr int kBlue = kPcBlue, kYellow = kPcYellow, kWhite = kPcWhite;
constexpr const char* kAfrLabels[8] = {"10", "11", "12", "13", "14", "15", "16", "17"};
// Each label is the row's ratio over 14.7, truncated to hundredths.
constexpr const char* kLambdaLabels[8] = {"0.68", "0.74", "0.81", "0.88", "0.95", "1.02", "1.08", "1.15"};

enum class Units { kAfr, kLambda };

// The steps both screens share, with the few that differ chosen by units.
void DrawScreen(Units units) {
    SetBackground(kBlue);
    SetFillColour(kBlue);
    FillBar(0, 0, 640, 480);
    SetPenColour(kWhite);
    SetLineMode(LineStyle::kSolid, 1);
    DrawLine(10, 10, 630, 10);
    DrawLine(630, 10, 630, 460);
    DrawLine(10, 10, 10, 460);
    DrawLine(10, 460, 630, 460);
    DrawLine(10, 40, 630, 40);
    SetTextSize(2);
    DrawText(200, 20, "UEGO DISPLAY");
    SetTextSize(1);
    DrawText(520, 465, "(Esc) to Exit");
    DrawText(15, 465, kBanner);
    DrawText(310, 465, "(A)FR    (L)AMBDA");
    DrawText(250, 447, units == Units::kAfr ? "AIR FUEL RATIO" : "  LAMBDA");
    DrawText(480, 447, "SUPPLY VOLTS=");
    if (units == Units::kAfr) {
        SetTextSize(3);
        DrawText(520, 60, "A");
        DrawText(520, 90, "F");
        DrawText(520, 120, "R");
    } else {
        SetTextSize(2);
        DrawText(510, 100, "LAMBDA");
    }
    DrawChartGrid();
    SetTextSize(12);
    DrawText(units == Units::kAfr ? 305 : 205, 60, ".");
    SetTextSize(2);
}

}  // namespace

void DrawAfrScreen() { DrawScreen(Units::kAfr); }

void DrawLambdaScreen() { DrawScreen(Units::kLambda); }

void DrawChartGrid() {
    SetPenColour(kYellow);
    for (int k = 0; k <= 7; ++k) {
        const int y = 160 + 40 * k;
        SetLineMode(LineStyle::kSolid, 3);
        DrawLine(60, y, 80, y);
        DrawLine(580, y, 600, y);
        SetLineMode(LineStyle::kDotted, 1);
        DrawLine(60, y, 600, y);
        if (k < 7) DrawLine(60, y + 20, 600, y + 20);
    }
    SetLineMode(LineStyle::kSolid, 1);
    DrawLine(60, 160, 60, 440);
    DrawLine(600, 160, 600, 440);
    SetPenColour(kWhite);
    SetTextSize(LambdaMode ? 1 : 2);
    for (int k = 0; k <= 7; ++k) DrawText(22, 156 + 40 * k, LambdaMode ? kLambdaLabels[k] : kAfrLabels[k]);
    SetTextSize(1);
}
