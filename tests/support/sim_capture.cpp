// Captures from the simulator's scenarios: see sim_capture.h.
#include "support/sim_capture.h"

#include <cstdio>
#include <vector>

void StartCapture(CaptureMaker& m, const std::string& device, int64_t start_unix_us) {
    CaptureHeader h;
    h.start_unix_us = start_unix_us;
    h.utc_offset_s = 3600;
    h.device = device;
    h.program_version = "uego-log test corpus";
    m = CaptureMaker{};
    StartCaptureEncoder(m.enc, h);
}

int64_t PlayScenario(CaptureMaker& m, const ScenarioSettings& set, int64_t from_us, double seconds) {
    ScenarioState s;
    StartScenario(s, set, {});
    const uint64_t slots = static_cast<uint64_t>(seconds * kByteSlotsPerSecond);
    std::vector<uint8_t> chunk;
    int64_t first_us = 0, last_us = 0;
    auto flush = [&] {
        if (!chunk.empty()) EncodeBytes(m.enc, last_us, chunk.data(), chunk.size());
        chunk.clear();
    };
    int64_t done_us = from_us;
    for (uint64_t i = 0; i < slots; ++i) {
        // A byte's slot ends when its last bit has arrived.
        done_us = from_us + static_cast<int64_t>((i + 1) * 1000000 / kByteSlotsPerSecond);
        if (done_us - m.last_checkpoint_us >= 1000000) {
            flush();
            EncodeCheckpoint(m.enc, done_us);
            m.last_checkpoint_us = done_us;
        }
        uint8_t b;
        if (!NextLineByte(s, b)) continue;
        if (!chunk.empty() && done_us - first_us >= 10000) flush();
        if (chunk.empty()) first_us = done_us;
        chunk.push_back(b);
        last_us = done_us;
    }
    flush();
    return done_us;
}

void FinishCapture(CaptureMaker& m, int64_t time_us) {
    EncodeEvent(m.enc, time_us, LineEvent::kEnded);
    EncodeCheckpoint(m.enc, time_us);
}

bool SaveCapture(const CaptureMaker& m, const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    bool ok = std::fwrite(m.enc.out.data(), 1, m.enc.out.size(), f) == m.enc.out.size();
    return std::fclose(f) == 0 && ok;
}

bool SaveDriveCapture(const std::string& path, double seconds, int64_t start_unix_us) {
    CaptureMaker m;
    StartCapture(m, "/dev/ttyUSB0", start_unix_us);
    EncodeEvent(m.enc, 0, LineEvent::kOpened);
    ScenarioSettings drive;
    drive.kind = ScenarioKind::kDrive;
    FinishCapture(m, PlayScenario(m, drive, 0, seconds));
    return SaveCapture(m, path);
}
