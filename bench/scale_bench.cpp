// Scaling the picture onto full-screen panels: what one online pass's changed areas cost at each
// scale, what the floor's 4 x 10 update costs, and what a whole-screen redraw (a mode switch)
// costs. The picture and the passes' areas come from the real program on the simulated machine.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/display_loop.h"
#include "app/program.h"
#include "display/surface.h"
#include "platform/pc_machine.h"
#include "platform/virtual/virtual_platform.h"
#include "window/scale.h"

namespace {

struct Panel {
    int w, h;
};

// 1x, 1.25x, 1.5x, 2.25x and 0.667x: the panels the picture fills by height.
constexpr Panel kPanels[] = {{800, 480}, {1024, 600}, {1280, 720}, {1920, 1080}, {480, 320}};

struct Passes {
    std::vector<std::vector<PixelRect>> areas;  // the changed areas of each pass
    uint32_t looks[16];
};

// Two refresh cycles of a reading that moves every pass (so each pass draws a chart segment and
// a new supply voltage, and one in six new digits), each pass's changed areas taken as the
// platform would take them.
const Passes& RecordedPasses() {
    static Passes passes;
    if (!passes.areas.empty()) return passes;
    VirtualReset();
    ResetProgramState();
    std::vector<uint8_t> line;
    for (int frame = 0; frame < 20000; ++frame) {
        const int pass = frame / 24;  // frames of 4.2 ms, passes of about 110 ms
        const uint8_t afr = static_cast<uint8_t>(135 + pass % 20), supply = static_cast<uint8_t>(200 + pass % 7);
        line.insert(line.end(), {0x22, afr, supply, static_cast<uint8_t>(0xFF - (0x22 + afr + supply) % 256)});
    }
    VirtualSend(0, line);
    StartUp();
    StartDisplay();
    for (int i = 0; i < 12; ++i) RunDisplayPass();  // past the first refresh
    for (int i = 0; i < 12; ++i) {
        Surface.raster.changed_count = 0;
        RunDisplayPass();
        std::vector<PixelRect> pass;
        for (int a = 0; a < Surface.raster.changed_count; ++a) {
            const ChangedArea& c = Surface.raster.changed[a];
            pass.push_back({c.x1, c.y1, c.x2 - c.x1 + 1, c.y2 - c.y1 + 1});
        }
        passes.areas.push_back(pass);
    }
    for (int c = 0; c < 16; ++c) passes.looks[c] = PcLookWord(PcShownLook(c, Surface.raster.background));
    long pixels = 0;
    for (const auto& pass : passes.areas)
        for (const PixelRect& a : pass) pixels += static_cast<long>(a.w) * a.h;
    std::printf("recorded passes: %zu, changed pixels per pass %ld on average\n", passes.areas.size(),
                pixels / static_cast<long>(passes.areas.size()));
    return passes;
}

// Scales, in iteration i, the areas that areas(i) names onto the panel kPanels[state.range(0)].
template <typename Areas>
void Run(benchmark::State& state, Areas areas) {
    const Passes& p = RecordedPasses();
    const Panel panel = kPanels[state.range(0)];
    const PixelRect place = PlacePicture(kScreenWidth, kScreenHeight, panel.w, panel.h, false);
    std::vector<uint32_t> out(static_cast<size_t>(panel.w) * panel.h);
    size_t i = 0;
    for (auto _ : state) {
        for (const PixelRect& a : areas(i++))
            ScalePicture(&Surface.raster.pixel[0][0], kScreenWidth, kScreenHeight, kScreenWidth, p.looks, a, place,
                         out.data(), panel.w, panel.h, panel.w);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetLabel(std::to_string(panel.w) + "x" + std::to_string(panel.h));
}

void BM_ScalePass(benchmark::State& state) {
    const Passes& p = RecordedPasses();
    Run(state, [&p](size_t i) -> const std::vector<PixelRect>& { return p.areas[i % p.areas.size()]; });
}
BENCHMARK(BM_ScalePass)->DenseRange(0, 4);

void BM_ScaleArea4x10(benchmark::State& state) {
    static const std::vector<PixelRect> area = {{301, 300, 4, 10}};
    Run(state, [](size_t) -> const std::vector<PixelRect>& { return area; });
}
BENCHMARK(BM_ScaleArea4x10)->DenseRange(0, 4);

void BM_ScaleWholeScreen(benchmark::State& state) {
    static const std::vector<PixelRect> whole = {{0, 0, kScreenWidth, kScreenHeight}};
    Run(state, [](size_t) -> const std::vector<PixelRect>& { return whole; });
}
BENCHMARK(BM_ScaleWholeScreen)->DenseRange(0, 4);

}  // namespace

BENCHMARK_MAIN();
