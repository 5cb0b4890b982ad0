// The capture readers on an hour of continuous data: the whole uego-log process, as a user
// waits for it (start, reading the file, the work, writing the result).
//
//   build/bench/log_bench      decode (CSV, MLG), info, plot and screen --at the end; merge of
//                              an hour of ECU log at 50 rows a second (binary and text) with it,
//                              and with the same hour recorded as three drives of 20 minutes;
//                              table on an hour of merged log at 50 rows a second (binary and text)
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "support/files.h"
#include "support/process.h"
#include "support/sim_capture.h"

namespace {

std::string dir;

// An hour of the simulator's drive, recorded end to end without a pause.
const std::string& HourCapture() {
    static const std::string path = [] {
        dir = MakeTempDir();
        const std::string p = dir + "/hour.ucap";
        if (!SaveDriveCapture(p, 3600)) std::fprintf(stderr, "log_bench: cannot write %s\n", p.c_str());
        return p;
    }();
    return path;
}

// The hour as the recorder splits it by silence: three drives of 20 minutes, 5 s apart.
const std::vector<std::string>& ThreeDrives() {
    static const std::vector<std::string> paths = [] {
        std::vector<std::string> p;
        for (int i = 0; i < 3; ++i) {
            p.push_back(dir + "/drive" + std::to_string(i) + ".ucap");
            if (!SaveDriveCapture(p.back(), 1195, kCorpusStartUs + int64_t{i} * 1200 * 1000000))
                std::fprintf(stderr, "log_bench: cannot write %s\n", p.back().c_str());
        }
        return p;
    }();
    return paths;
}

// An hour of an ECU's binary log at 50 rows a second, starting with the capture: Time in ms and
// 40 channels of 16 bits, the first of them following a slow wave.
constexpr int kEcuChannels = 40;

void Put(std::string& out, uint64_t value, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

const std::string& HourEcuLog(bool text) {
    static std::string paths[2];
    std::string& path = paths[text];
    if (!path.empty()) return path;
    path = dir + (text ? "/ecu.msl" : "/ecu.mlg");
    std::string d;
    const int rows = 3600 * 50;
    if (text) {
        d = "\"bench ECU log\"\n\"Capture Date: 2026-12-23T10:00:00.000Z\"\nTime";
        for (int c = 0; c < kEcuChannels; ++c) d += "\tC" + std::to_string(c);
        d += "\ns";
        for (int c = 0; c < kEcuChannels; ++c) d += "\tu";
        d += "\n";
        char cell[32];
        for (int i = 0; i < rows; ++i) {
            std::snprintf(cell, sizeof cell, "%d.%03d", i / 50, (i % 50) * 20);
            d += cell;
            for (int c = 0; c < kEcuChannels; ++c) d += "\t" + std::to_string((i * (c + 1)) % 1000);
            d += '\n';
        }
    } else {
        const int fields = kEcuChannels + 1, record = 4 + 2 * kEcuChannels;
        const uint32_t info = 22 + fields * 55;
        d.append("MLVLG\0", 6);
        Put(d, 1, 2);
        Put(d, static_cast<uint64_t>(kCorpusStartUs / 1000000), 4);
        Put(d, info, 2);
        Put(d, info + 1, 4);
        Put(d, static_cast<uint64_t>(record), 2);
        Put(d, static_cast<uint64_t>(fields), 2);
        for (int f = 0; f < fields; ++f) {
            const float scale = f == 0 ? 0.001f : 1.0f;
            uint32_t bits;
            std::memcpy(&bits, &scale, 4);
            std::string name = f == 0 ? "Time" : "C" + std::to_string(f - 1);
            name.resize(34, '\0');
            Put(d, f == 0 ? 4 : 2, 1);
            d += name + std::string(10, '\0');
            Put(d, 0, 1);
            Put(d, bits, 4);
            Put(d, 0, 4);
            Put(d, 0, 1);
        }
        d += '\0';
        for (int i = 0; i < rows; ++i) {
            const size_t at = d.size();
            Put(d, 0, 1);
            Put(d, static_cast<uint64_t>(i & 0xFF), 1);
            Put(d, static_cast<uint64_t>(i * 2000) & 0xFFFF, 2);
            Put(d, static_cast<uint64_t>(i) * 20, 4);
            for (int c = 0; c < kEcuChannels; ++c) Put(d, static_cast<uint64_t>((i * (c + 1)) % 1000), 2);
            uint8_t sum = 0;
            for (size_t k = at + 4; k < d.size(); ++k) sum = static_cast<uint8_t>(sum + static_cast<uint8_t>(d[k]));
            Put(d, sum, 1);
        }
    }
    if (!WriteWholeFile(path, d)) std::fprintf(stderr, "log_bench: cannot write %s\n", path.c_str());
    return path;
}

// An hour of an engine's text log at 50 rows a second with what the fuel table reads (engine
// speed, load, throttle, coolant, target, enrichment, fuel cut) among 30 other channels, merged
// with the hour's capture into a binary or a text log as a tuner would (uego-log merge).
const std::string& HourMergedLog(bool text) {
    static std::string paths[2];
    std::string& path = paths[text];
    if (!path.empty()) return path;
    const std::string ecu = dir + "/engine.msl";
    static bool written = false;
    if (!written) {
        written = true;
        std::string d = "\"bench engine log\"\n\"Capture Date: 2026-12-23T10:00:00.000Z\"\n";
        d += "Time\tRPM\tMAP\tTPS\tCLT\tAFR Target\tAccel Enrich\tEngine\tDFCO\tPW";
        for (int c = 0; c < 30; ++c) d += "\tC" + std::to_string(c);
        d += "\ns\trpm\tkPa\t%\tC\tAFR\t%\tbits\t\tms";
        for (int c = 0; c < 30; ++c) d += "\tu";
        d += "\n";
        char cells[160];
        for (int i = 0; i < 3600 * 50; ++i) {
            // A slow sweep of the table, with a throttle that moves now and then.
            const int rpm = 800 + (i * 7) % 5600, map = 30 + (i / 3) % 70, tps = (i / 250) % 2 == 0 ? 20 : 20 + i % 5;
            std::snprintf(cells, sizeof cells, "%d.%03d\t%d\t%d\t%d\t%d\t%.1f\t%d\t%d\t%d\t%.2f", i / 50, (i % 50) * 20,
                          rpm, map, tps, 60 + i / 6000, map > 80 ? 12.8 : 14.7, i % 997 == 0 ? 130 : 100,
                          i % 991 == 0 ? 16 : 0, i % 1009 == 0 ? 1 : 0, 2.0 + map / 30.0);
            d += cells;
            for (int c = 0; c < 30; ++c) d.append("\t").append(std::to_string((i * (c + 1)) % 1000));
            d += '\n';
        }
        if (!WriteWholeFile(ecu, d)) std::fprintf(stderr, "log_bench: cannot write %s\n", ecu.c_str());
    }
    path = dir + (text ? "/merged.msl" : "/merged.mlg");
    const pid_t pid = Spawn({UEGO_LOG_BINARY, "merge", HourCapture(), ecu, "-o", path}, {SearchPathEnv()},
                            STDOUT_FILENO, STDERR_FILENO);
    int status = 0;
    if (pid < 0 || !Reap(pid, 120, &status) || status != 0)
        std::fprintf(stderr, "log_bench: cannot merge %s\n", path.c_str());
    return path;
}

void RunLog(benchmark::State& state, std::vector<std::string> args, int expected = 0) {
    args.insert(args.begin(), UEGO_LOG_BINARY);
    const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    for (auto _ : state) {
        // A run that must fail says why on stderr every round: not shown.
        const pid_t pid = Spawn(args, {SearchPathEnv()}, null, expected == 0 ? STDERR_FILENO : null);
        int status = 0;
        if (pid < 0 || !Reap(pid, 120, &status) || !WIFEXITED(status) || WEXITSTATUS(status) != expected) {
            state.SkipWithError("uego-log failed");
            break;
        }
    }
    close(null);
}

void Decode(benchmark::State& s) { RunLog(s, {"decode", HourCapture()}); }
void DecodeMlg(benchmark::State& s) {
    RunLog(s, {"decode", "--format", "mlg", "-o", dir + "/hour.mlg", HourCapture()});
}
void Info(benchmark::State& s) { RunLog(s, {"info", HourCapture()}); }
void Plot(benchmark::State& s) { RunLog(s, {"plot", HourCapture(), "-o", dir + "/hour.png"}); }
void ScreenAtEnd(benchmark::State& s) {
    RunLog(s, {"screen", HourCapture(), "--at", "3599", "-o", dir + "/screen.png"});
}

void MergeMlg(benchmark::State& s) {
    RunLog(s, {"merge", HourCapture(), HourEcuLog(false), "-o", dir + "/merged.mlg"});
}
void MergeMsl(benchmark::State& s) { RunLog(s, {"merge", HourCapture(), HourEcuLog(true), "-o", dir + "/merged.msl"}); }
// Found by correlating with channel C0, which follows nothing: the whole search is done before
// merge gives up, as it must.
void MergeAutoSearch(benchmark::State& s) {
    RunLog(s, {"merge", HourCapture(), HourEcuLog(false), "-o", dir + "/auto.mlg", "--align", "auto", "--ref", "C0"},
           1);
}

void TableMsl(benchmark::State& s) { RunLog(s, {"table", HourMergedLog(true), "-o", dir + "/table.txt"}); }
void TableMlg(benchmark::State& s) { RunLog(s, {"table", HourMergedLog(false), "-o", dir + "/table.txt"}); }
void TableMlgBilinearPng(benchmark::State& s) {
    RunLog(s, {"table", HourMergedLog(false), "--weights", "bilinear", "--format", "png", "-o", dir + "/table.png"});
}
void MergeThreeDrives(benchmark::State& s) {
    std::vector<std::string> args = {"merge"};
    args.insert(args.end(), ThreeDrives().begin(), ThreeDrives().end());
    args.insert(args.end(), {HourEcuLog(false), "-o", dir + "/three.mlg"});
    RunLog(s, args);
}

BENCHMARK(Decode)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(DecodeMlg)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Info)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Plot)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ScreenAtEnd)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(MergeMlg)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(MergeMsl)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(MergeAutoSearch)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(TableMsl)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(TableMlg)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(TableMlgBilinearPng)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(MergeThreeDrives)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    HourCapture();
    HourEcuLog(false);
    HourEcuLog(true);
    HourMergedLog(false);
    HourMergedLog(true);
    ThreeDrives();
    benchmark::RunSpecifiedBenchmarks();
    RemoveTree(dir);
    return 0;
}
