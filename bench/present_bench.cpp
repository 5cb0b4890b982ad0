// Bringing the raster into a real window: the whole screen (a change of units) and the area a
// typical online pass changes. Needs a display (DISPLAY); Xvfb will do.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

#include "app/display_loop.h"
#include "app/program.h"
#include "display/live.h"
#include "display/screens.h"
#include "display/surface.h"
#include "platform/linux/linux_platform.h"
#include "platform/platform.h"

namespace {

bool opened = false;

bool Open(benchmark::State& state) {
    if (!opened) {
        setenv("UEGO_SCALE", "1", 0);
        PlatformStart();
        ResetSurface();
        opened = OpenSurface() == 0;
        if (opened) DrawAfrScreen();
        LinuxScreenPresent();
    }
    if (!opened) state.SkipWithError("no display to open a window on (set DISPLAY)");
    return opened;
}

void BM_RedrawAndPresentWholeScreen(benchmark::State& state) {
    if (!Open(state)) return;
    for (auto _ : state) {
        DrawAfrScreen();
        LinuxScreenPresent();
    }
}
BENCHMARK(BM_RedrawAndPresentWholeScreen);

// One pass's worth of drawing: a chart segment and the supply voltage text.
void BM_PresentPassChanges(benchmark::State& state) {
    if (!Open(state)) return;
    int x = 64;
    for (auto _ : state) {
        SetPenColour(15);
        DrawLine(x, 300, x + 3, 302);
        SetTextSize(1);
        SetPenColour(1);
        DrawText(560, 449, "12.5");
        SetPenColour(15);
        DrawText(560, 449, "12.5");
        x = x >= 590 ? 64 : x + 3;
        LinuxScreenPresent();
    }
}
BENCHMARK(BM_PresentPassChanges);

}  // namespace

BENCHMARK_MAIN();
