// The display loop: see display_loop.h.
#include "app/display_loop.h"

#include "app/exit_codes.h"
#include "app/pause.h"
#include "display/live.h"
#include "display/screens.h"
#include "display/surface.h"
#include "link/frame_receiver.h"
#include "link/sensor_line.h"
#include "measure/reading.h"
#include "platform/platform.h"
#include "print/report.h"

uint8_t LastKey;

namespace {

bool closed;  // the last run of the loop ended through its close

}  // namespace

void ResetDisplayLoopState() {
    LastKey = 0;
    closed = false;
}

bool StartDisplay() {
    if (OpenSurface() != 0) return false;
    DrawAfrScreen();
    StartLiveDisplay();
    ResetDisplayLoopState();
    return true;
}

namespace {

// One character per pass; keys without one arrive as 0 and then a scan code, which is
// dispatched in the next pass like any character (Down arrow prints, F7 selects air-fuel).
PassOutcome HandleKey() {
    if (!KeyWaiting()) return PassOutcome::kGoOn;
    if (BreakRequested()) return PassOutcome::kBreak;
    LastKey = ReadKey();
    switch (LastKey) {
        case 'P':
        case 'p': PrintReport(); break;
        case 'L':
        case 'l':
            LambdaMode = true;
            DrawLambdaScreen();
            ForgetShownTexts();
            break;
        case 'A':
        case 'a':
            LambdaMode = false;
            DrawAfrScreen();
            ForgetShownTexts();
            break;
        default: break;
    }
    return LastKey == kEscKey ? PassOutcome::kEsc : PassOutcome::kGoOn;
}

}  // namespace

PassOutcome RunDisplayPass() {
    ReceiveFrame();
    ShowWarmup();
    ShowLinkStatus();
    if (!Offline) {
        ConvertReading();
        FollowReading();
        if (RefreshCount > kRefreshPasses) RefreshReadout();
        if (!WarmupShown) PlotChartSample();
        ShowSupplyVolts();
        Pause(kPassPauseMs);
        ++RefreshCount;
        if (ChartX > kChartLastX) RestartChart();
    }
    return HandleKey();
}

int RunDisplay() {
    if (!StartDisplay()) return kExitNoScreen;
    for (;;) {
        PassOutcome outcome = RunDisplayPass();
        if (outcome == PassOutcome::kBreak) return kExitBreak;
        if (outcome == PassOutcome::kEsc) break;
    }
    // The loss of the display reaches the loop as an Esc does, so the end is the same; only
    // the exit code tells a supervisor it was no user's choice.
    closed = true;
    return CloseSurface() == 0 ? kExitAfterEsc : kExitScreenLost;
}

bool DisplayClosed() { return closed; }
