// uego-sim: plays the sensor controller on a pseudo-terminal (see UsageText for the options).
//
// One thread wakes every batch time, plays the scenario up to the byte slots that are due and
// writes their bytes in one go, then sleeps until the next batch time. Bytes are written only
// while some other program has the device open: on a real line a closed port receives nothing,
// so a display that opens the device starts from fresh bytes, never from a stale backlog. A
// reader that falls so far behind that the terminal's buffer is full loses the bytes that do
// not fit, again as on a real line; the simulator never waits for it.
#include <signal.h>
#include <sys/types.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "common/child_program.h"
#include "common/program_ending.h"
#include "common/pty_port.h"
#include "console/standard_streams.h"
#include "sim/args.h"
#include "sim/capture_play.h"
#include "sim/device_link.h"
#include "sim/device_users.h"
#include "sim/pacer.h"
#include "sim/replay.h"
#include "sim/scenario.h"
#include "sim/stop_signals.h"
#include "version.h"

namespace {

constexpr int kExitNoLine = 1;
constexpr int64_t kNever = kProgramNever;

void Say(const std::string& message) { std::fprintf(stderr, "uego-sim: %s\n", message.c_str()); }

struct Sim {
    SimOptions opt;
    ScenarioState scenario;
    bool timed = false;  // a capture plays with its own timing, not slot by slot
    CapturePlay capture;
    PtyPort port;
    DeviceUsers users;
    bool linked = false;
    pid_t command = -1;
};

// Feeds the line until the run ends; gives the exit code.
int Feed(Sim& sim, int64_t start) {
    const int64_t end = sim.opt.has_duration ? start + static_cast<int64_t>(sim.opt.duration_s * kNsPerSecond) : kNever;
    ProgramEnding ending;
    int signals_handled = 0;
    uint64_t next_slot = 0;
    std::vector<uint8_t> batch;
    bool in_use = false;
    for (;;) {
        const int64_t now = MonotonicNs();
        int code = 0;
        if (sim.command > 0 && CommandEnded(sim.command, code)) return code;

        const int seen = StopSignalsSeen();
        const bool new_signal = seen > signals_handled;
        signals_handled = seen;
        const bool time_up = now >= end;
        if (sim.command <= 0) {
            if (new_signal || time_up) return 0;
        } else if (new_signal) {
            PassStopSignal(sim.command, ending, LastStopSignal(), now);
        } else if (time_up && !ending.passed_on) {
            PassStopSignal(sim.command, ending, SIGTERM, now);
        } else {
            EndGraceIfDue(sim.command, ending, now);
        }

        UpdateDeviceUsers(sim.users);
        const bool was_in_use = in_use;
        in_use = DeviceInUse(sim.users);
        if (was_in_use && !in_use) ReleasePtyPort(sim.port);
        if (sim.timed) {
            TakeDueCaptureBytes(sim.capture, now - start, batch);
        } else {
            TakeDueBytes(sim.scenario, next_slot, now - start, batch);
        }
        if (in_use && !batch.empty()) WritePtyPort(sim.port, batch.data(), batch.size());

        int64_t wake = start + (sim.timed ? NextCaptureWakeNs(sim.capture, now - start) : NextBatchNs(now - start));
        if (end > now && end < wake) wake = end;
        if (ending.kill_at > now && ending.kill_at < wake) wake = ending.kill_at;
        SleepUntilNs(wake);
    }
}

// The replay file: a capture to play with its timing, or raw bytes for the slot-by-slot scenario.
bool LoadReplay(Sim& sim, std::vector<uint8_t>& raw, std::string& error) {
    const std::string& path = sim.opt.replay_file;
    // A capture is read as it plays, never held whole.
    if (!FileIsCapture(path)) return LoadReplayFile(path, raw, error);
    sim.timed = true;
    if (!StartCapturePlayFile(sim.capture, path, sim.opt.scenario.loop, error)) {
        error = "replay file '" + path + "': " + error;
        return false;
    }
    if (!sim.capture.view.warning.empty()) Say("replay file '" + path + "': " + sim.capture.view.warning);
    if (!CaptureHasBytes(sim.capture)) Say("replay file '" + path + "' holds no bytes: the line stays silent");
    return true;
}

// Everything up to the first byte: gives -1 when ready to feed, or the exit code.
int Prepare(Sim& sim) {
    std::vector<uint8_t> replay;
    std::string error;
    if (sim.opt.scenario.kind == ScenarioKind::kReplay && !LoadReplay(sim, replay, error)) {
        Say(error);
        return kExitUsage;
    }
    StartScenario(sim.scenario, sim.opt.scenario, std::move(replay));

    if (!OpenPtyPort(sim.port, error)) {
        Say(error);
        return kExitNoLine;
    }
    if (!WatchDeviceUsers(sim.users, sim.port.device, error)) {
        Say(error + "; the line is fed even while no one reads it");
    }
    if (!sim.opt.link.empty()) {
        switch (MakeDeviceLink(sim.opt.link, sim.port.device, error)) {
            case LinkResult::Made: sim.linked = true; break;
            case LinkResult::Occupied: Say(error); return kExitUsage;
            case LinkResult::Failed: Say(error); return kExitNoLine;
        }
    }
    std::printf("%s\n", sim.port.device.c_str());
    std::fflush(stdout);
    return -1;
}

void CleanUp(Sim& sim) {
    if (sim.linked) RemoveDeviceLink(sim.opt.link, sim.port.device);
    StopDeviceUsers(sim.users);
    ClosePtyPort(sim.port);
}

}  // namespace

int main(int argc, char** argv) {
    CoverClosedStandardStreams();
    Sim sim;
    std::string error;
    switch (ParseArgs(std::vector<std::string>(argv + 1, argv + argc), sim.opt, error)) {
        case ArgsOutcome::kHelp: std::fputs(UsageText(), stdout); return 0;
        case ArgsOutcome::kVersion: std::printf("uego-sim %s\n", kUegoVersion); return 0;
        case ArgsOutcome::kBad: Say(error + " (see uego-sim --help)"); return kExitUsage;
        case ArgsOutcome::kRun: break;
    }
    CatchStopSignals();
    int code = Prepare(sim);
    if (code < 0) {
        const int64_t start = MonotonicNs();
        if (!sim.opt.exec.empty() && !StartCommand(sim.opt.exec, sim.port.device, sim.command, error)) {
            Say(error);
            code = kExitCannotRun;
        } else {
            code = Feed(sim, start);
        }
    }
    CleanUp(sim);
    return code;
}
