// The capture readers on an hour of continuous data: the whole uego-log process, as a user
// waits for it (start, reading the file, the work, writing the result).
//
//   build/bench/log_bench      decode (CSV, MLG), info, plot and screen --at the end
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "sim_capture.h"
#include "support/files.h"
#include "support/process.h"

namespace {

std::string dir;

// An hour of the simulator's drive, recorded end to end without a pause.
const std::string& HourCapture() {
    static const std::string path = [] {
        dir = MakeTempDir();
        CaptureMaker m;
        StartCapture(m, "/dev/ttyUSB0");
        EncodeEvent(m.enc, 0, LineEvent::Opened);
        ScenarioSettings drive;
        drive.kind = ScenarioKind::Drive;
        const int64_t end = PlayScenario(m, drive, 0, 3600);
        FinishCapture(m, end);
        const std::string p = dir + "/hour.ucap";
        if (!SaveCapture(m, p)) std::fprintf(stderr, "log_bench: cannot write %s\n", p.c_str());
        return p;
    }();
    return path;
}

void RunLog(benchmark::State& state, std::vector<std::string> args) {
    args.insert(args.begin(), UEGO_LOG_BINARY);
    const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    for (auto _ : state) {
        const pid_t pid = Spawn(args, {SearchPathEnv()}, null, STDERR_FILENO);
        int status = 0;
        if (pid < 0 || !Reap(pid, 120, &status) || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("uego-log failed");
            break;
        }
    }
    close(null);
}

void Decode(benchmark::State& s) { RunLog(s, {"decode", HourCapture()}); }
void DecodeMlg(benchmark::State& s) { RunLog(s, {"decode", "--format", "mlg", "-o", dir + "/hour.mlg", HourCapture()}); }
void Info(benchmark::State& s) { RunLog(s, {"info", HourCapture()}); }
void Plot(benchmark::State& s) { RunLog(s, {"plot", HourCapture(), "-o", dir + "/hour.png"}); }
void ScreenAtEnd(benchmark::State& s) { RunLog(s, {"screen", HourCapture(), "--at", "3599", "-o", dir + "/screen.png"}); }

BENCHMARK(Decode)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(DecodeMlg)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Info)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Plot)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ScreenAtEnd)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    HourCapture();
    benchmark::RunSpecifiedBenchmarks();
    RemoveTree(dir);
    return 0;
}
