// uego-log record as a user runs it: bytes and their times into the file, the program behind
// the tap, the line going away and coming back, and every way a recording can fail.
#include <signal.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "log/record_fixture.h"
#include "log/seamed_calls.h"
#include "sim/scenario.h"

namespace {

constexpr double kEnd = 5;  // seconds: far beyond any expected wait

// A new device under the name link, as an adapter plugged in.
TestPty PlugIn(const std::string& link) {
    TestPty p = OpenTestPty();
    EXPECT_EQ(symlink(p.device.c_str(), link.c_str()), 0);
    return p;
}

// Asks the recorder to stop as a user does, once it has read what was written to line; it
// must end well. The capture it leaves.
ReadCapture StopAndReadBack(Background& rec, const TestPty& line, int signal, const std::string& file) {
    EXPECT_TRUE(WaitTaken(line, kEnd)) << "the recorder left bytes on the line";
    kill(rec.pid, signal);
    EXPECT_EQ(Finish(rec, kEnd), 0) << rec.said;
    return ReadBack(file);
}

void ExpectEvents(const ReadCapture& c, const std::vector<LineEvent>& want) {
    std::vector<std::string> got_names, want_names;
    for (LineEvent e : c.events) got_names.push_back(LineEventName(e));
    for (LineEvent e : want) want_names.push_back(LineEventName(e));
    EXPECT_EQ(got_names, want_names);
}

TEST_F(RecordTest, EveryByteIsRecordedInOrderWithItsArrivalTime) {
    TestPty line = OpenTestPty();
    ASSERT_GE(line.slave, 0);
    Background rec = StartBackground(Record({"--device", line.device, "-o", Path("a.ucap")}));
    ASSERT_TRUE(Says(rec, "recording", kEnd));
    usleep(100000);

    // Chunks at uneven moments, as an adapter delivers them; the test's clock is the reference.
    // Each is taken by the recorder before the next is sent, so its arrival was stamped after it
    // was sent and before the recorder's read of the next one returned: bounds that hold however
    // slow the machine (a fixed window around the sending time does not).
    std::vector<uint8_t> sent;
    std::vector<int64_t> sent_at, taken_at;  // microseconds, one per chunk
    std::vector<size_t> chunk_start;
    const Clock::time_point t0 = Clock::now();
    auto now_us = [&] { return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - t0).count(); };
    for (int i = 0; i < 30; ++i) {
        const std::vector<uint8_t> chunk = Frames(1 + i % 3, static_cast<uint8_t>(100 + i));
        chunk_start.push_back(sent.size());
        sent_at.push_back(now_us());
        WriteAll(line.master, chunk);
        sent.insert(sent.end(), chunk.begin(), chunk.end());
        ASSERT_TRUE(WaitTaken(line, kEnd)) << "chunk " << i;
        taken_at.push_back(now_us());
        usleep(static_cast<useconds_t>(15000 + 9000 * (i % 5)));
    }
    const ReadCapture c = StopAndReadBack(rec, line, SIGTERM, Path("a.ucap"));
    ASSERT_TRUE(c.ok) << c.error;
    EXPECT_TRUE(c.ended);
    EXPECT_EQ(c.warning, "");
    ASSERT_EQ(c.bytes, sent);
    ExpectEvents(c, {LineEvent::kOpened, LineEvent::kEnded});
    for (size_t i = 1; i < c.times_us.size(); ++i) ASSERT_LE(c.times_us[i - 1], c.times_us[i]) << "byte " << i;
    // Chunk 0 was stamped between its sending (0) and chunk 1's taking, chunk k between its
    // sending and chunk k+1's taking (the last one: no later bound).
    for (size_t k = 1; k < chunk_start.size(); ++k) {
        const int64_t recorded = c.times_us[chunk_start[k]] - c.times_us[0];
        EXPECT_GE(recorded, sent_at[k] - taken_at[1]) << "chunk " << k << " stamped before it was sent";
        if (k + 1 < chunk_start.size()) {
            EXPECT_LE(recorded, taken_at[k + 1] - sent_at[0]) << "chunk " << k << " stamped after the next was taken";
        }
    }
    EXPECT_NE(rec.said.find("recorded " + std::to_string(sent.size()) + " bytes, 60 frames"), std::string::npos)
        << rec.said;
    CloseTestPty(line);
}

// What the simulator sends in a scenario, slot by slot (-1: silent), from its own code.
std::vector<int> ScenarioSlots(const ScenarioSettings& set, int slots) {
    ScenarioState s;
    StartScenario(s, set, {});
    std::vector<int> out;
    for (int i = 0; i < slots; ++i) {
        uint8_t b;
        out.push_back(NextLineByte(s, b) ? b : -1);
    }
    return out;
}

TEST_F(RecordTest, SimulatorScenariosThroughTheChainAreRecordedAsSent) {
    struct Case {
        const char* what;
        std::vector<std::string> args;
        ScenarioSettings set;
    };
    ScenarioSettings drive, dropout, noise;
    drive.kind = ScenarioKind::kDrive;
    dropout.kind = ScenarioKind::kDropout;
    dropout.every_s = 1;
    dropout.silence_s = 0.5;
    noise.kind = ScenarioKind::kNoise;
    noise.rate = 0.05;
    const Case cases[] = {
        {"drive", {"drive"}, drive},
        {"dropout", {"dropout", "--every", "1", "--silence", "0.5"}, dropout},
        {"noise", {"noise", "--rate", "0.05"}, noise},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        const std::string file = Path(std::string(k.what) + ".ucap");
        // The simulator's link reaches the recorder through UEGO_COM1; --duration ends both.
        std::vector<std::string> argv = {BuiltProgram("uego-sim")};
        argv.insert(argv.end(), k.args.begin(), k.args.end());
        for (const char* a : {"--duration", "3", "--exec"}) argv.push_back(a);
        const std::vector<std::string> rec = Runnable(Record({"-o", file}));
        argv.insert(argv.end(), rec.begin(), rec.end());
        Background sim = StartBackground(argv);
        ASSERT_EQ(Finish(sim, 3 + kEnd), 0) << sim.said;

        const ReadCapture c = ReadBack(file);
        ASSERT_TRUE(c.ok) << c.error;
        EXPECT_TRUE(c.ended);
        ASSERT_GT(c.bytes.size(), 1500u);
        for (size_t i = 1; i < c.times_us.size(); ++i) ASSERT_LE(c.times_us[i - 1], c.times_us[i]);

        // The recording is an unbroken run of the scenario's bytes, from wherever the simulator
        // began to send, each at its slot's moment give or take the simulator's batches (25 ms).
        // A starved simulator sends up to 250 ms late and catches up, so the bulk is held to
        // the batches and only the worst to that limit.
        const std::vector<int> slots = ScenarioSlots(k.set, 4 * kByteSlotsPerSecond);
        std::vector<int> sent_slot;  // of each byte sent
        std::vector<uint8_t> sent;
        for (size_t i = 0; i < slots.size(); ++i) {
            if (slots[i] < 0) continue;
            sent.push_back(static_cast<uint8_t>(slots[i]));
            sent_slot.push_back(static_cast<int>(i));
        }
        struct Fit {
            double most = 1e9, worst = 1e9;  // us off the pace: 95 % of the bytes, and all
        } best;
        for (size_t from = 0; from + c.bytes.size() <= sent.size() && from < 1000; ++from) {
            if (!std::equal(c.bytes.begin(), c.bytes.end(), sent.begin() + static_cast<long>(from))) continue;
            std::vector<double> off;  // arrival less the slot's moment, both from the first byte
            for (size_t i = 0; i < c.bytes.size(); ++i) {
                const double slot_us = (sent_slot[from + i] - sent_slot[from]) * 1e6 / kByteSlotsPerSecond;
                off.push_back(static_cast<double>(c.times_us[i] - c.times_us[0]) - slot_us);
            }
            std::vector<double> sorted = off;
            std::sort(sorted.begin(), sorted.end());
            const double middle = sorted[sorted.size() / 2];
            for (double& o : off) o = std::abs(o - middle);
            std::sort(off.begin(), off.end());
            const Fit fit = {off[off.size() * 95 / 100], off.back()};
            // Steady frames match at many places: the silences of a dropout tell them apart.
            if (fit.worst < best.worst) best = fit;
        }
        ASSERT_LT(best.most, 1e9) << "the recorded bytes are no run of the scenario's";
        EXPECT_LT(best.most, 35000.0) << "us off the simulator's pace (it writes every 25 ms)";
        EXPECT_LT(best.worst, 300000.0) << "us off the simulator's pace at the worst";
    }
}

TEST_F(RecordTest, KillNineKeepsEverythingUpToTheLastSync) {
    TestPty line = OpenTestPty();
    ASSERT_GE(line.slave, 0);
    const std::string file = Path("killed.ucap");
    Background rec = StartBackground(Record({"--device", line.device, "-o", file}));
    ASSERT_TRUE(Says(rec, "recording", kEnd));
    const std::vector<uint8_t> frames = Frames(25, 147);
    std::vector<uint8_t> sent;
    for (int i = 0; i < 26; ++i) {  // 2.6 s
        WriteAll(line.master, frames);
        sent.insert(sent.end(), frames.begin(), frames.end());
        usleep(100000);
    }
    kill(rec.pid, SIGKILL);
    Finish(rec, kEnd);

    const ReadCapture c = ReadBack(file);
    ASSERT_TRUE(c.ok) << c.error;
    EXPECT_FALSE(c.ended);
    // Synced once a second: at least what was sent up to 1 s before the kill.
    EXPECT_GE(c.bytes.size(), 16 * frames.size());
    ASSERT_LE(c.bytes.size(), sent.size());
    EXPECT_TRUE(std::equal(c.bytes.begin(), c.bytes.end(), sent.begin()));
    CloseTestPty(line);
}

TEST_F(RecordTest, UnpluggedAndPluggedBackTheRecordingGoesOnWithBothEvents) {
    const std::string link = Path("com1");
    TestPty first = PlugIn(link);
    Background rec = StartBackground(Record({"--device", link, "-o", Path("u.ucap")}));
    ASSERT_TRUE(Says(rec, "recording", kEnd));
    usleep(100000);
    // The adapter is pulled out in the middle of a frame, and the controller's stream goes on
    // where it was: the torn frame's two halves would pass the receiver's test side by side.
    std::vector<uint8_t> before = Frames(10, 120), after = Frames(10, 160);
    const std::vector<uint8_t> torn = Frames(1, 140);
    before.insert(before.end(), torn.begin(), torn.begin() + 2);
    after.insert(after.begin(), torn.begin() + 2, torn.end());
    WriteAll(first.master, before);
    EXPECT_TRUE(WaitTaken(first, kEnd)) << "the recorder left bytes on the line";

    // Pulled out: the device hangs up and its name goes; then a new one under the same name.
    CloseTestPty(first);
    unlink(link.c_str());
    ASSERT_TRUE(Says(rec, ": lost", kEnd)) << rec.said;
    TestPty second = PlugIn(link);
    ASSERT_TRUE(Says(rec, ": back", 1)) << rec.said;
    WriteAll(second.master, after);
    const ReadCapture c = StopAndReadBack(rec, second, SIGINT, Path("u.ucap"));
    ASSERT_TRUE(c.ok) << c.error;
    std::vector<uint8_t> both = before;
    both.insert(both.end(), after.begin(), after.end());
    EXPECT_EQ(c.bytes, both);
    ExpectEvents(c, {LineEvent::kOpened, LineEvent::kLost, LineEvent::kReopened, LineEvent::kEnded});
    ASSERT_EQ(c.event_at.size(), 4u);
    EXPECT_EQ(c.event_at[1], before.size());
    EXPECT_EQ(c.event_at[2], before.size());
    EXPECT_NE(rec.said.find("recorded 84 bytes, 20 frames in 0:0"), std::string::npos) << rec.said;
    EXPECT_NE(rec.said.find("line lost once"), std::string::npos) << rec.said;
    std::string info;
    ASSERT_EQ(RunTool({BuiltProgram("uego-log"), "info", Path("u.ucap")}, Environment({}), kEnd, &info), 0) << info;
    EXPECT_NE(info.find("frames     20 accepted"), std::string::npos) << info;
    CloseTestPty(second);
}

// Back under its name but taken by another program: that is news after a loss, as it is at
// the start, and the holder is named; the device is taken once the holder lets go.
TEST_F(RecordTest, ALineBackButTakenAfterALossNamesItsHolder) {
    const std::string link = Path("com1");
    TestPty first = PlugIn(link);
    Background rec = StartBackground(Record({"--device", link, "-o", Path("t.ucap")}));
    ASSERT_TRUE(Says(rec, "recording", kEnd));
    TestPty second = OpenTestPty();
    Background holder = StartBackground(Record({"--device", second.device, "-o", Path("holder.ucap")}));
    ASSERT_TRUE(Says(holder, "recording", kEnd));
    WriteAll(first.master, Frames(5, 150));
    EXPECT_TRUE(WaitTaken(first, kEnd)) << "the recorder left bytes on the line";

    CloseTestPty(first);
    unlink(link.c_str());
    ASSERT_TRUE(Says(rec, ": lost", kEnd)) << rec.said;
    ASSERT_EQ(symlink(second.device.c_str(), link.c_str()), 0);
    // The pid alone: under an emulator the holder's name is the emulator's.
    EXPECT_TRUE(Says(rec, "in use by pid " + std::to_string(holder.pid) + " (", kEnd)) << rec.said;
    kill(holder.pid, SIGTERM);
    EXPECT_EQ(Finish(holder, kEnd), 1) << holder.said;  // it got nothing
    ASSERT_TRUE(Says(rec, ": back", kEnd)) << rec.said;
    WriteAll(second.master, Frames(5, 160));
    const ReadCapture c = StopAndReadBack(rec, second, SIGTERM, Path("t.ucap"));
    ExpectEvents(c, {LineEvent::kOpened, LineEvent::kLost, LineEvent::kReopened, LineEvent::kEnded});
    CloseTestPty(second);
}

TEST_F(RecordTest, MissingDeviceIsWaitedForAndTakenWhenItComes) {
    const std::string link = Path("com1");
    Background rec = StartBackground(Record({"--device", link, "-o", Path("w.ucap")}));
    ASSERT_TRUE(Says(rec, "waiting for it", kEnd));
    usleep(600000);  // a few retries: still said only once
    EXPECT_EQ(Stderr(rec).find("waiting for it"), Stderr(rec).rfind("waiting for it")) << rec.said;
    TestPty line = PlugIn(link);
    ASSERT_TRUE(Says(rec, ": opened", 1)) << rec.said;
    const std::vector<uint8_t> frames = Frames(5, 150);
    WriteAll(line.master, frames);
    const ReadCapture c = StopAndReadBack(rec, line, SIGTERM, Path("w.ucap"));
    ASSERT_TRUE(c.ok) << c.error;
    EXPECT_EQ(c.bytes, frames);
    ExpectEvents(c, {LineEvent::kOpened, LineEvent::kEnded});
    CloseTestPty(line);
}

// The line as the display takes it (DTR on, RTS off), and at the end as it was found: a line
// left cooked at 38400 baud, as a terminal program leaves one, is that again afterwards.
TEST_F(RecordTest, TheLineIsTakenAsTheDisplayTakesItAndGivenBackAsFound) {
    TestPty line = OpenTestPty();
    termios found;
    ASSERT_EQ(tcgetattr(line.slave, &found), 0);
    found.c_lflag |= ICANON | ECHO | ISIG;
    found.c_iflag |= ICRNL;
    cfsetispeed(&found, B38400);
    cfsetospeed(&found, B38400);
    ASSERT_EQ(tcsetattr(line.slave, TCSANOW, &found), 0);
    ASSERT_EQ(tcgetattr(line.slave, &found), 0);
    const std::string calls = Path("calls");
    std::vector<std::string> argv = Record({"--device", line.device, "-o", Path("l.ucap")});
    argv[0] = BuiltProgram("uego-log-seamed");
    Background rec = StartBackground(argv, -1, {"UEGO_SEAM_LOG=" + calls});
    ASSERT_TRUE(Says(rec, "recording", kEnd));
    usleep(100000);
    termios taken;
    ASSERT_EQ(tcgetattr(line.slave, &taken), 0);
    EXPECT_EQ(cfgetispeed(&taken), static_cast<speed_t>(B9600));
    EXPECT_EQ(taken.c_lflag & (ICANON | ECHO | ISIG), 0u);
    WriteAll(line.master, Frames(5, 150));
    const ReadCapture c = StopAndReadBack(rec, line, SIGTERM, Path("l.ucap"));
    EXPECT_EQ(c.bytes.size(), 20u);
    std::vector<std::string> lines;
    for (const std::string& call : SeamedCalls(calls)) {
        if (call.rfind("sync ", 0) != 0) lines.push_back(call);
    }
    EXPECT_EQ(lines, std::vector<std::string>({"DTR on", "RTS off"}));
    termios back;
    ASSERT_EQ(tcgetattr(line.slave, &back), 0);
    EXPECT_EQ(back.c_lflag, found.c_lflag);
    EXPECT_EQ(back.c_iflag, found.c_iflag);
    EXPECT_EQ(back.c_cflag, found.c_cflag);
    EXPECT_EQ(cfgetispeed(&back), static_cast<speed_t>(B38400));
    CloseTestPty(line);
}

// No byte by the end is no recording: exit 1, saying why, and the file is kept (it says when
// the recording was tried, and that nothing came).
TEST_F(RecordTest, ARecordingThatGotNoByteEndsWithOneAndKeepsItsFile) {
    TestPty silent = OpenTestPty();
    const struct {
        const char* what;
        std::string device;
        std::string says;
    } cases[] = {
        {"a device that never came", Path("absent"),
         "no byte came from " + Path("absent") + " (it never opened: cannot open: no such device"},
        {"a device that stayed silent", silent.device, "no byte came from " + silent.device + "; the file is kept"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        const std::string file = Path("nothing.ucap");
        unlink(file.c_str());
        Background rec = StartBackground(Record({"--device", k.device, "-o", file}));
        ASSERT_TRUE(Says(rec, "recording", kEnd));
        usleep(300000);
        kill(rec.pid, SIGINT);
        EXPECT_EQ(Finish(rec, kEnd), 1) << rec.said;
        EXPECT_NE(rec.said.find(file + ": nothing recorded in 0:00: " + k.says), std::string::npos) << rec.said;
        const ReadCapture c = ReadBack(file);
        ASSERT_TRUE(c.ok) << c.error;
        EXPECT_TRUE(c.ended);
        EXPECT_TRUE(c.bytes.empty());
    }
    CloseTestPty(silent);
}

// A second recorder on a line the first holds waits for it, naming the holder, and takes the
// line once the first lets go.
TEST_F(RecordTest, ALineInUseNamesItsHolderAndIsTakenWhenFree) {
    TestPty line = OpenTestPty();
    Background first = StartBackground(Record({"--device", line.device, "-o", Path("first.ucap")}));
    ASSERT_TRUE(Says(first, "recording", kEnd));
    Background second = StartBackground(Record({"--device", line.device, "-o", Path("second.ucap")}));
    const std::string holder = "in use by pid " + std::to_string(first.pid) + " (uego-log)";
    EXPECT_TRUE(Says(second, holder, kEnd)) << second.said;
    kill(first.pid, SIGTERM);
    EXPECT_EQ(Finish(first, kEnd), 1) << first.said;  // it got nothing
    EXPECT_TRUE(Says(second, line.device + ": opened", kEnd)) << second.said;
    WriteAll(line.master, Frames(5, 150));
    const ReadCapture c = StopAndReadBack(second, line, SIGTERM, Path("second.ucap"));
    EXPECT_EQ(c.bytes, Frames(5, 150));
    CloseTestPty(line);
}

// A directory that takes no new file is named, with the way out: the option that chose it. The
// default name alone says nothing of where it was to go. (Under another user, stderr is a pipe
// it cannot reopen.)
TEST_F(RecordTest, ADirectoryThatTakesNoFileIsNamedWithTheWayOut) {
    const std::string locked = Path("locked");
    ASSERT_EQ(mkdir(locked.c_str(), 0555), 0);
    const struct {
        const char* what;
        std::string options;
        std::string file;  // how the file named starts
        std::string problem;
    } cases[] = {
        {"the default name in the current directory", "", "uego-",
         ": Permission denied: no new file can be made in the current directory, " + locked +
             " (choose another place with -o)\n"},
        {"a drive in --dir", " --dir '" + locked + "'", locked + "/uego-000001-",
         ": Permission denied: no new file can be made in " + locked + " (choose another place with --dir)\n"},
    };
    // Root may write anywhere: the recorder then runs as nobody.
    if (geteuid() == 0) {
        ASSERT_EQ(chmod(dir_.c_str(), 0755), 0);
    }
    std::string program;
    for (const std::string& word : Runnable({BuiltProgram("uego-log")})) program += "'" + word + "' ";
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        std::string out;
        const std::string cmd = "cd '" + locked + "' && exec " + program + "record --device /dev/ttyS0" + k.options;
        std::vector<std::string> argv = {"sh", "-c", cmd};
        if (geteuid() == 0) argv.insert(argv.begin(), {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
        ASSERT_EQ(RunTool(argv, Environment({}), kEnd, &out), 1) << out;
        EXPECT_NE(out.find(k.problem), std::string::npos) << out;
        EXPECT_EQ(out.rfind("uego-log: " + k.file, 0), 0u) << out;
    }
}

TEST_F(RecordTest, RefusesToOverwriteAnExistingFileAndStartsNothing) {
    const std::string file = Path("old.ucap");
    { std::ofstream(file) << "keep me"; }
    TestPty line = OpenTestPty();
    std::string out;
    const int code = RunTool(Record({"--device", line.device, "-o", file, "--exec", "touch", Path("ran")}),
                             Environment({}), kEnd, &out);
    EXPECT_EQ(code, 1);
    EXPECT_EQ(out, "uego-log: " + file + ": already exists; it is never overwritten (choose another with -o)\n");
    EXPECT_EQ(ReadWholeFile(file), "keep me");
    EXPECT_NE(access(Path("ran").c_str(), F_OK), 0) << "the program was started";
    CloseTestPty(line);
}

TEST_F(RecordTest, PathsThatCanNeverBeADeviceOrAFileAreErrors) {
    { std::ofstream(Path("plain")) << "frames"; }
    const struct {
        const char* what;
        std::string device, output, says;
    } cases[] = {
        {"a directory", dir_, Path("a.ucap"), dir_ + ": is a directory, not a serial device"},
        {"a regular file", Path("plain"), Path("b.ucap"), Path("plain") + ": not a serial device"},
        {"a device that is no terminal", "/dev/null", Path("c.ucap"), "/dev/null: not a serial device"},
        {"a directory that is not there", "/dev/null", Path("none/d.ucap"),
         Path("none/d.ucap") + ": No such file or directory"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        std::string out;
        EXPECT_EQ(RunTool(Record({"--device", k.device, "-o", k.output}), Environment({}), kEnd, &out), 1);
        EXPECT_EQ(out, "uego-log: " + k.says + "\n");
        EXPECT_NE(access(k.output.c_str(), F_OK), 0) << "a file was left behind";
    }
}

TEST_F(RecordTest, ProgramBehindTheTapGetsEveryByteAndItsExitCodeIsOurs) {
    const struct {
        const char* what;
        std::string script;
        int code;
    } cases[] = {
        {"reads the line and ends well", "head -c 200 \"$UEGO_COM1\" > fwd", 0},
        {"reads the line and fails", "head -c 200 \"$UEGO_COM1\" > fwd; exit 1", 1},
        {"is killed", "head -c 200 \"$UEGO_COM1\" > fwd; kill -9 $$", 128 + SIGKILL},
    };
    const std::vector<uint8_t> frames = Frames(50, 133);
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        TestPty line = OpenTestPty();
        const std::string file = Path("x.ucap");
        unlink(file.c_str());
        const std::string script = "cd '" + dir_ + "' && " + k.script;
        Background rec = StartBackground(Record({"--device", line.device, "-o", file, "--exec", "sh", "-c", script}));
        ASSERT_TRUE(Says(rec, "recording", kEnd));
        for (size_t at = 0; at < frames.size(); at += 20) {  // in pieces, over a while
            WriteAll(line.master,
                     std::vector<uint8_t>(frames.begin() + static_cast<long>(at),
                                          frames.begin() + static_cast<long>(std::min(at + 20, frames.size()))));
            usleep(20000);
        }
        EXPECT_EQ(Finish(rec, kEnd), k.code) << rec.said;
        EXPECT_EQ(ReadWholeFile(Path("fwd")), std::string(frames.begin(), frames.end()));
        const ReadCapture c = ReadBack(file);
        ASSERT_TRUE(c.ok) << c.error;
        EXPECT_TRUE(c.ended);
        EXPECT_EQ(c.bytes, frames);
        CloseTestPty(line);
    }
}

TEST_F(RecordTest, ProgramThatCannotRunLeavesNoFile) {
    TestPty line = OpenTestPty();
    std::string out;
    EXPECT_EQ(RunTool(Record({"--device", line.device, "-o", Path("n.ucap"), "--exec", "uego-no-such-program"}),
                      Environment({}), kEnd, &out),
              127);
    EXPECT_NE(out.find("uego-log: cannot run 'uego-no-such-program': No such file or directory"), std::string::npos)
        << out;
    EXPECT_NE(access(Path("n.ucap").c_str(), F_OK), 0);
    CloseTestPty(line);
}

TEST_F(RecordTest, StopSignalsArePassedToTheProgramAndEndBoth) {
    const struct {
        int signal;
        std::string script;
        int code;
    } cases[] = {
        {SIGTERM, "trap 'exit 7' TERM; while :; do sleep 0.05; done", 7},
        // A program that takes a second to end after SIGTERM is given the time: its own code.
        {SIGTERM, "trap 'sleep 1; exit 7' TERM; while :; do sleep 0.05; done", 7},
        {SIGINT, "exec sleep 30", 128 + SIGINT},
        {SIGTERM, "trap '' TERM; while :; do sleep 0.05; done", 128 + SIGKILL},  // a second signal kills
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.script);
        TestPty line = OpenTestPty();
        const std::string file = Path("s.ucap");
        unlink(file.c_str());
        Background rec = StartBackground(Record({"--device", line.device, "-o", file, "--exec", "sh", "-c", k.script}));
        ASSERT_TRUE(Says(rec, "recording", kEnd));
        usleep(200000);
        kill(rec.pid, k.signal);
        Clock::time_point second = Clock::now();
        if (k.code == 128 + SIGKILL) {
            usleep(300000);
            second = Clock::now();
            kill(rec.pid, k.signal);
        }
        EXPECT_EQ(Finish(rec, kEnd), k.code) << rec.said;
        // Killed by the second signal itself, not by the end of the grace (5 s) it would wait.
        EXPECT_LT(SecondsSince(second), 2.5) << "the program outlived the second signal";
        const ReadCapture c = ReadBack(file);
        ASSERT_TRUE(c.ok) << c.error;
        EXPECT_TRUE(c.ended);
        CloseTestPty(line);
    }
}

TEST_F(RecordTest, StatusLineOnATerminalTellsBytesFramesReadingAndLine) {
    TestPty line = OpenTestPty();
    TestPty terminal = OpenTestPty();  // stands in for the user's terminal on stderr
    Background rec = StartBackground(Record({"--device", line.device, "-o", Path("t.ucap")}), terminal.slave);
    std::string shown;
    auto shows = [&](const std::string& text) {
        return WaitUntil(
            [&] {
                char buf[4096];
                const ssize_t n = read(terminal.master, buf, sizeof buf);  // blocks until the next update
                if (n > 0) shown.append(buf, static_cast<size_t>(n));
                return shown.find(text) != std::string::npos;
            },
            kEnd);
    };
    ASSERT_TRUE(shows("recording")) << Visible(shown);  // the device is open from here on
    WriteAll(line.master, Frames(60, 125));
    const bool found = shows("240 bytes  60 frames  AFR 12.5  line open");
    EXPECT_TRUE(found) << Visible(shown);
    EXPECT_NE(shown.find("\r0:01  "), std::string::npos) << Visible(shown);
    kill(rec.pid, SIGTERM);
    EXPECT_EQ(Finish(rec, kEnd), 0);
    CloseTestPty(terminal);
    CloseTestPty(line);
}

// The path the status line waits for comes from outside: its escapes shown, never worked.
TEST_F(RecordTest, TheStatusLineShowsAPathFromOutsidePrintably) {
    TestPty terminal = OpenTestPty();
    const std::string path = Path("gone\x1b]2;title\x07");
    Background rec = StartBackground(Record({"--device", path, "-o", Path("t.ucap")}), terminal.slave);
    std::string shown;
    const bool waits = WaitUntil(
        [&] {
            char buf[4096];
            const ssize_t n = read(terminal.master, buf, sizeof buf);
            if (n > 0) shown.append(buf, static_cast<size_t>(n));
            return shown.find("  waiting for ") != std::string::npos &&
                   shown.find("gone?]2;title?\x1b[K") != std::string::npos;
        },
        kEnd);
    EXPECT_TRUE(waits) << Visible(shown);
    EXPECT_EQ(shown.find("\x1b]"), std::string::npos) << Visible(shown);
    EXPECT_EQ(shown.find('\x07'), std::string::npos) << Visible(shown);
    kill(rec.pid, SIGTERM);
    Finish(rec, kEnd);
    CloseTestPty(terminal);
}

TEST_F(RecordTest, BadCommandLinesAreUsageErrors) {
    const struct {
        std::vector<std::string> args;
        std::string says;
    } cases[] = {
        {{"--bogus"}, "unknown option '--bogus'"},
        {{"-o"}, "option '-o' needs a value"},
        {{"-o", ""}, "-o needs a file name"},
        {{"--device"}, "option '--device' needs a value"},
        {{"extra"}, "unexpected argument 'extra'"},
        {{"--exec"}, "--exec needs a program"},
        // A capture name without its -o: not PROGRAM's, and no silent default file name.
        {{"drive.ucap", "--exec", "true"}, "unexpected argument 'drive.ucap'"},
        {{"-o", "a.ucap", "stray", "--exec", "true"}, "unexpected argument 'stray'"},
        {{"-o", "a.ucap", "--dir", "drives"}, "-o and --dir do not go together"},
        {{"--max-files", "3"}, "--max-files is for --dir"},
        {{"--keep-free", "1G", "-o", "a.ucap"}, "--keep-free is for --dir"},
        {{"--dir", "d", "--max-files", "0"}, "--max-files expects a number of files (1 or more), not '0'"},
        {{"--dir", "d", "--split-idle", "0"},
         "--split-idle expects a time from a second to 876600h, 100 years (such as 300, 90s, 5m, 1h), not '0'"},
        // Past 100 years the drive's silence in nanoseconds would overflow, and every second split.
        {{"--dir", "d", "--split-idle", "2562048h"},
         "--split-idle expects a time from a second to 876600h, 100 years (such as 300, 90s, 5m, 1h), not '2562048h'"},
        {{"--dir", "d", "--split-idle", "876601h"},
         "--split-idle expects a time from a second to 876600h, 100 years (such as 300, 90s, 5m, 1h), not '876601h'"},
        {{"--dir", "d", "--split-idle", "99999999999999999999999s"},
         "--split-idle expects a time from a second to 876600h, 100 years (such as 300, 90s, 5m, 1h), not "
         "'99999999999999999999999s'"},
        {{"--dir", "d", "--split-idle", "000"},
         "--split-idle expects a time from a second to 876600h, 100 years (such as 300, 90s, 5m, 1h), not '000'"},
        {{"--dir", "d", "--keep-free", "5x"},
         "--keep-free: '5x' is not a size (such as 500M or 2G) or a share of the disk (such as 10%)"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.says);
        std::string out;
        EXPECT_EQ(RunTool(Record(k.args), Environment({}), kEnd, &out), 2);
        EXPECT_EQ(out, "uego-log record: " + k.says + " (see uego-log record --help)\n");
    }
}

// A device path longer than a capture's header holds is refused before any file is made: never
// a capture with the path cut, nor one its readers refuse.
TEST_F(RecordTest, ADevicePathLongerThanACaptureHoldsIsRefusedUpFront) {
    const std::string device = "/dev/" + std::string(4092, 'a');
    const std::string capture = Path("long.ucap");
    std::string out;
    EXPECT_EQ(RunTool(Record({"--device", device, "-o", capture}), Environment({}), kEnd, &out), 2);
    EXPECT_EQ(out,
              "uego-log record: the device path is 4097 bytes long; a capture holds at most 4096 (see uego-log "
              "record --help)\n");
    EXPECT_NE(access(capture.c_str(), F_OK), 0);
}

}  // namespace

namespace {

// A file system with about `free_bytes` left: a small tmpfs, nearly filled. Skips the test
// where mounting is not permitted.
class FullDiskTest : public RecordTest {
protected:
    void SetUp() override {
        RecordTest::SetUp();
        disk_ = Path("disk");
        ASSERT_EQ(mkdir(disk_.c_str(), 0755), 0);
        if (const std::string why = MountTmpfs(disk_, "64k"); !why.empty()) {
            GTEST_SKIP() << why;
        }
        mounted_ = true;
        std::ofstream filler(disk_ + "/filler", std::ios::binary);
        filler << std::string(64 * 1024 - 6 * 1024, 'x');
    }
    void TearDown() override {
        if (mounted_) UnmountTmpfs(disk_);
        RecordTest::TearDown();
    }
    std::string disk_;
    bool mounted_ = false;
};

TEST_F(FullDiskTest, AFullDiskStopsTheRecordingWithOneMessageAndKeepsWhatWasWritten) {
    const struct {
        const char* what;
        std::vector<std::string> exec;
        int code;
        std::string says;
    } cases[] = {
        {"alone", {}, 1, "No space left on device; recording stopped"},
        {"with a program that ends well",
         {"--exec", "sh", "-c", "sleep 4"},
         1,
         "No space left on device; recording stopped, sh goes on"},
        {"with a program that fails",
         {"--exec", "sh", "-c", "sleep 4; exit 3"},
         3,
         "No space left on device; recording stopped, sh goes on"},
    };
    const std::vector<uint8_t> frames = Frames(240, 147);  // one second of line
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        const std::string file = disk_ + "/full.ucap";
        unlink(file.c_str());
        TestPty line = OpenTestPty();
        std::vector<std::string> args = {"--device", line.device, "-o", file};
        args.insert(args.end(), k.exec.begin(), k.exec.end());
        Background rec = StartBackground(Record(args));
        ASSERT_TRUE(Says(rec, "recording", kEnd));
        // Until the disk is full, and on for a while; the line must stay drained all along.
        const bool stopped = WaitUntil(
            [&] {
                WriteAll(line.master, frames);
                usleep(250000);
                return Stderr(rec).find("recording stopped") != std::string::npos;
            },
            12);
        ASSERT_TRUE(stopped) << rec.said;
        EXPECT_EQ(Finish(rec, kEnd + 4), k.code) << rec.said;
        EXPECT_NE(rec.said.find("uego-log: " + file + ": " + k.says + "\n"), std::string::npos) << rec.said;
        EXPECT_EQ(rec.said.find("recording stopped"), rec.said.rfind("recording stopped")) << "said more than once";
        EXPECT_NE(rec.said.find(file + ": incomplete (No space left on device)"), std::string::npos) << rec.said;

        const ReadCapture c = ReadBack(file);
        ASSERT_TRUE(c.ok) << c.error;
        EXPECT_FALSE(c.ended);
        EXPECT_GT(c.bytes.size(), frames.size());
        CloseTestPty(line);
    }
}

}  // namespace
