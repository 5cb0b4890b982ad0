// Writes the edge cases of the readers' corpus, made by hand because no recorder run gives them
// on demand: a torn end, a lost line with a frame cut by it, a file of another version, every
// air-fuel byte, captures over a minute and over an hour, an empty capture.
// tests/captures/make-captures.sh runs it beside the real recordings of the simulator's scenarios.
#include <cstdio>
#include <string>
#include <vector>

#include "capture/capture_crc.h"
#include "support/sim_capture.h"

namespace {

constexpr const char* kDevice = "/dev/ttyUSB0";

std::string dir;

bool Save(const CaptureMaker& m, const char* name) {
    const std::string path = dir + "/" + name;
    if (SaveCapture(m, path)) return true;
    std::fprintf(stderr, "make_corpus: %s: cannot write\n", path.c_str());
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "Usage: make_corpus DIR\n");
        return 2;
    }
    dir = argv[1];
    bool ok = true;

    ScenarioSettings steady;
    steady.kind = ScenarioKind::kSteady;

    {
        // The adapter pulled out in the middle of a frame, and plugged back 2.5 s later.
        CaptureMaker m;
        StartCapture(m, kDevice);
        EncodeEvent(m.enc, 0, LineEvent::kOpened);
        int64_t t = PlayScenario(m, steady, 10000, 1);
        const uint8_t half[] = {0x22, 0x93};
        EncodeBytes(m.enc, t + 2084, half, sizeof half);
        EncodeEvent(m.enc, t + 150000, LineEvent::kLost);
        EncodeCheckpoint(m.enc, t + 1000000);
        EncodeEvent(m.enc, t + 2500000, LineEvent::kReopened);
        t = PlayScenario(m, steady, t + 2600000, 1);
        FinishCapture(m, t + 5000);
        ok &= Save(m, "gap.ucap");
    }
    {
        // Killed while writing: no end, the last record cut in two.
        CaptureMaker m;
        StartCapture(m, kDevice);
        EncodeEvent(m.enc, 0, LineEvent::kOpened);
        PlayScenario(m, steady, 10000, 2.5);
        m.enc.out.resize(m.enc.out.size() - 3);
        ok &= Save(m, "torn.ucap");
    }
    {
        // A file from a later recorder: version 3, its header otherwise sound.
        CaptureMaker m;
        StartCapture(m, kDevice);
        EncodeEvent(m.enc, 0, LineEvent::kOpened);
        FinishCapture(m, 1000);
        std::vector<uint8_t>& b = m.enc.out;
        b[8] = 3;
        const uint32_t length = b[10] | b[11] << 8 | b[12] << 16 | static_cast<uint32_t>(b[13]) << 24;
        const uint32_t crc = Crc32Update(0, b.data(), length - 4);
        for (int i = 0; i < 4; ++i) b[length - 4 + i] = static_cast<uint8_t>(crc >> (8 * i));
        ok &= Save(m, "version3.ucap");
    }
    {
        // Every air-fuel byte once, each with another supply byte: the readout's limits, the
        // lambda truncation, warm-up, and the refused 0x22, row by row.
        CaptureMaker m;
        StartCapture(m, kDevice);
        EncodeEvent(m.enc, 0, LineEvent::kOpened);
        for (int i = 0; i < 256; ++i) {
            const uint8_t afr = static_cast<uint8_t>(i), supply = static_cast<uint8_t>(255 - i);
            const uint8_t frame[] = {0x22, afr, supply, static_cast<uint8_t>(0xFF - (0x22 + afr + supply) % 256)};
            EncodeBytes(m.enc, 50000 + i * 50000, frame, sizeof frame);
            if (i % 20 == 19) EncodeCheckpoint(m.enc, 50000 + i * 50000);
        }
        FinishCapture(m, 50000 + 256 * 50000);
        ok &= Save(m, "every-byte.ucap");
    }
    {
        // Over a minute: a second of frames, the line silent for 70 s, then two more seconds.
        CaptureMaker m;
        StartCapture(m, kDevice);
        EncodeEvent(m.enc, 0, LineEvent::kOpened);
        int64_t t = PlayScenario(m, steady, 10000, 1);
        EncodeCheckpoint(m.enc, t + 35000000);
        t = PlayScenario(m, steady, t + 70000000, 2);
        FinishCapture(m, t + 5000);
        ok &= Save(m, "minute.ucap");
    }
    {
        // Over an hour: a recorder left running on a line that went quiet after 3 s, syncing
        // now and then, stopped at 1:01:01.5.
        CaptureMaker m;
        StartCapture(m, kDevice);
        EncodeEvent(m.enc, 0, LineEvent::kOpened);
        PlayScenario(m, steady, 10000, 3);
        for (int64_t s = 600; s < 3661; s += 600) EncodeCheckpoint(m.enc, s * 1000000);
        FinishCapture(m, 3661500000);
        ok &= Save(m, "hour.ucap");
    }
    {
        // A recorder that was stopped before the line said anything.
        CaptureMaker m;
        StartCapture(m, kDevice);
        ok &= Save(m, "empty.ucap");
    }
    return ok ? 0 : 1;
}
