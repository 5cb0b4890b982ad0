// The program's own work on the simulated machine, where every wait costs nothing: what is
// measured is exactly the cost outside the waits.
#include <benchmark/benchmark.h>

#include "app/display_loop.h"
#include "app/program.h"
#include "display/screens.h"
#include "display/surface.h"
#include "link/frame_receiver.h"
#include "measure/number_text.h"
#include "platform/virtual/virtual_platform.h"

namespace {

constexpr double kFrameMs = 4 * kVirtualByteNs / 1e6;

// Keeps at least a minute of a steady 14.7 controller ahead of simulated time.
void KeepLineFed() {
    const double busy_ms = VirtualLineBusyUntilNs() / 1e6;
    if (busy_ms - VirtualNowMs() > 60000) return;
    const double from = busy_ms > VirtualNowMs() ? busy_ms : VirtualNowMs();
    VirtualSendFrames(from, {0x22, 0x93, 0xC8, 0x82}, static_cast<int>(120000 / kFrameMs));
}

void StartOnline() {
    VirtualReset();
    ResetProgramState();
    KeepLineFed();
    StartUp();
    StartDisplay();
}

void BM_WholeScreenRedraw(benchmark::State& state) {
    StartOnline();
    for (auto _ : state) {
        DrawAfrScreen();
        benchmark::DoNotOptimize(Surface.raster.pixel[240][320]);
    }
}
BENCHMARK(BM_WholeScreenRedraw);

void BM_OnlinePass(benchmark::State& state) {
    StartOnline();
    for (auto _ : state) {
        state.PauseTiming();
        KeepLineFed();
        state.ResumeTiming();
        benchmark::DoNotOptimize(RunDisplayPass());
    }
}
BENCHMARK(BM_OnlinePass);

void BM_ReceiveFrame(benchmark::State& state) {
    StartOnline();
    for (auto _ : state) {
        state.PauseTiming();
        KeepLineFed();
        state.ResumeTiming();
        ReceiveFrame();
        benchmark::DoNotOptimize(Frame);
    }
}
BENCHMARK(BM_ReceiveFrame);

void BM_RealToText(benchmark::State& state) {
    const double values[] = {12.5, 13.8, 0.1, 14.7058823529, 1e-13, 219.9};
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(RealToText(values[i++ % 6]));
    }
}
BENCHMARK(BM_RealToText);

}  // namespace

BENCHMARK_MAIN();
