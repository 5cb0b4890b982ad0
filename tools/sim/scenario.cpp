// What the simulated controller sends: see scenario.h.
#include "sim/scenario.h"

#include <cmath>
#include <utility>

namespace {

struct NamedKind {
    const char* name;
    ScenarioKind kind;
};

const NamedKind kKinds[] = {
    {"steady", ScenarioKind::kSteady}, {"drive", ScenarioKind::kDrive}, {"dropout", ScenarioKind::kDropout},
    {"noise", ScenarioKind::kNoise},   {"quote", ScenarioKind::kQuote}, {"replay", ScenarioKind::kReplay},
};

uint64_t SlotsOf(double seconds) { return static_cast<uint64_t>(std::llround(seconds * kByteSlotsPerSecond)); }

SimFrame NextFrame(ScenarioState& s) {
    switch (s.set.kind) {
        case ScenarioKind::kDrive: return DriveNextFrame(s.drive);
        case ScenarioKind::kQuote:
            if (RngChance(s.rng, s.set.rate)) return MakeFrame(kStartByte, s.steady.byte[2]);
            return s.steady;
        default: return s.steady;
    }
}

bool NextReplayByte(ScenarioState& s, uint8_t& b) {
    if (s.replay_pos == s.replay.size()) {
        if (!s.set.loop || s.replay.empty()) return false;
        s.replay_pos = 0;
    }
    b = s.replay[s.replay_pos++];
    return true;
}

}  // namespace

void StartScenario(ScenarioState& s, const ScenarioSettings& set, std::vector<uint8_t> replay) {
    s = ScenarioState{};
    s.set = set;
    s.replay = std::move(replay);
    s.steady = MakeFrame(AfrByte(set.afr), SupplyByte(set.volts));
    s.frame_pos = kFrameBytes;
    // Whole frames only, so a silence never cuts one: this scenario is about silence alone.
    const uint64_t on = SlotsOf(set.every_s);
    s.on_slots = on < kFrameBytes ? kFrameBytes : (on + kFrameBytes - 1) / kFrameBytes * kFrameBytes;
    const uint64_t off = SlotsOf(set.silence_s);
    s.silent_slots = off < 1 ? 1 : off;
    SeedRng(s.rng, set.seed);
    StartDrive(s.drive, set.seed);
}

bool NextLineByte(ScenarioState& s, uint8_t& b) {
    const uint64_t slot = s.slot++;
    if (s.set.kind == ScenarioKind::kReplay) return NextReplayByte(s, b);
    if (s.set.kind == ScenarioKind::kDropout) {
        const uint64_t in_cycle = slot % (s.on_slots + s.silent_slots);
        if (in_cycle >= s.on_slots) return false;
    }
    if (s.frame_pos == kFrameBytes) {
        s.frame = NextFrame(s);
        s.frame_pos = 0;
    }
    b = s.frame.byte[s.frame_pos++];
    if (s.set.kind == ScenarioKind::kNoise && RngChance(s.rng, s.set.rate)) {
        b ^= static_cast<uint8_t>(1 + RngNext(s.rng) % 255);  // never 0: the byte always changes
    }
    return true;
}

const char* ScenarioName(ScenarioKind kind) {
    for (const NamedKind& k : kKinds) {
        if (k.kind == kind) return k.name;
    }
    return "?";
}

bool ScenarioByName(const std::string& name, ScenarioKind& kind) {
    for (const NamedKind& k : kKinds) {
        if (name == k.name) {
            kind = k.kind;
            return true;
        }
    }
    return false;
}
