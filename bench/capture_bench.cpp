// Reading an hour of capture: the worst case of one record per byte (10 MB), checked and
// iterated as every reader does before it looks at a single frame.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "capture/capture_encoder.h"
#include "capture/capture_reader.h"

namespace {

std::vector<uint8_t> AnHourByteAtATime() {
    CaptureEncoder e;
    StartCaptureEncoder(e, CaptureHeader{});
    const uint8_t frame[] = {0x22, 0x93, 0xDC, 0x6E};
    uint64_t byte = 0;
    for (int s = 0; s < 3600; ++s) {
        for (int k = 0; k < 960; ++k, ++byte) {
            EncodeBytes(e, static_cast<int64_t>(byte * 1000000 / 960), &frame[byte % 4], 1);
        }
        EncodeCheckpoint(e, (s + 1) * 1000000LL);
    }
    return e.out;
}

void BM_ReadAnHourOfCapture(benchmark::State& state) {
    const std::vector<uint8_t> file = AnHourByteAtATime();
    for (auto _ : state) {
        CaptureView v;
        std::string error;
        OpenCapture(file.data(), file.size(), v, error);
        CaptureCursor c;
        CaptureRecord r;
        uint64_t sum = 0;
        while (NextCaptureRecord(v, c, r)) sum += r.size;
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * file.size()));
}
BENCHMARK(BM_ReadAnHourOfCapture)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
