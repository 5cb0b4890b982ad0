// uego-log bridge as a user runs it: the reading the display shows sent as CAN frames on an
// slcan adapter (a pseudo-terminal the test answers as the adapter) and as the RealDash stream
// to phones on loopback TCP, each read back by the test's own parsers and checked against the
// display's numbers; its schedule, its delay, its faults and its command line.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <regex>
#include <string>
#include <vector>

#include "log/record_fixture.h"

namespace {

constexpr double kEnd = 5;  // seconds: far beyond any expected wait

// What the display shows for a frame of air-fuel byte afr, worked here from the readout's
// rules and not by the bridge's code: the ratio limited to 10.0..22.0; lambda its / 14.7.
int ExpectedLambdaE4(uint8_t afr) {
    return static_cast<int>(std::lround(std::clamp<int>(afr, 100, 220) / 14.7 * 1000));
}
int ExpectedSupplyTenths(uint8_t raw) { return static_cast<int>(std::lround(raw * 3.2 / 51 * 10)); }

struct CanSeen {
    uint32_t id = 0;
    bool extended = false;
    std::vector<uint8_t> data;
    double at = 0;  // seconds since the reader started, when the test read it
};

// The adapter's side of an slcan line: answers CR to every command, collects the frames.
struct SlcanAdapter {
    TestPty pty = OpenTestPty();
    std::string text;
    std::vector<std::string> commands;
    std::vector<CanSeen> frames;
    Clock::time_point start = Clock::now();
    bool refuse_frames = false;  // each frame answered with BEL, as an adapter whose bus is down

    // Reads what came for up to `seconds` (at least once).
    void Pump(double seconds) {
        const Clock::time_point until_start = Clock::now();
        do {
            pollfd p = {pty.master, POLLIN, 0};
            if (poll(&p, 1, 5) <= 0) continue;
            char buf[4096];
            const ssize_t n = read(pty.master, buf, sizeof buf);
            if (n <= 0) return;
            text.append(buf, static_cast<size_t>(n));
            size_t cr;
            while ((cr = text.find('\r')) != std::string::npos) {
                Line(text.substr(0, cr));
                text.erase(0, cr + 1);
            }
        } while (SecondsSince(until_start) < seconds);
    }
    void Line(const std::string& l) {
        const bool ext = !l.empty() && l[0] == 'T';
        const size_t id_len = ext ? 8 : 3;
        if (l.empty() || (l[0] != 'T' && l[0] != 't') || l.size() < 1 + id_len + 1) {
            commands.push_back(l);
            if (write(pty.master, "\r", 1) != 1) ADD_FAILURE() << "the adapter cannot answer";
            return;
        }
        CanSeen f;
        f.extended = ext;
        f.id = static_cast<uint32_t>(std::stoul(l.substr(1, id_len), nullptr, 16));
        const size_t dlc = static_cast<size_t>(l[1 + id_len] - '0');
        EXPECT_EQ(l.size(), 2 + id_len + 2 * dlc) << l;
        for (size_t i = 0; i < dlc && 2 + id_len + 2 * i + 2 <= l.size(); ++i)
            f.data.push_back(static_cast<uint8_t>(std::stoul(l.substr(2 + id_len + 2 * i, 2), nullptr, 16)));
        f.at = SecondsSince(start);
        frames.push_back(f);
        if (refuse_frames && write(pty.master, "\a", 1) != 1) ADD_FAILURE() << "the adapter cannot answer";
    }
    // Pumps until a frame satisfying cond has come after the first `from` frames.
    template <typename Cond>
    bool WaitFrame(size_t from, Cond cond, double seconds) {
        const Clock::time_point t0 = Clock::now();
        for (;;) {
            for (size_t i = from; i < frames.size(); ++i)
                if (cond(frames[i])) return true;
            if (SecondsSince(t0) > seconds) return false;
            Pump(0.01);
        }
    }
};

// An AEMnet frame decoded by the layout receivers document: big-endian lambda, the flags.
struct Aem {
    int lambda_e4, supply_tenths;
    bool valid, fault;
};
Aem DecodeAem(const CanSeen& f) {
    return {f.data[0] << 8 | f.data[1], f.data[4], (f.data[6] & 0x80) != 0, (f.data[7] & 0x40) != 0};
}

std::vector<uint8_t> Frame(uint8_t afr, uint8_t supply) { return FrameBytes(afr, supply); }

class BridgeTest : public TempDirTest {
protected:
    static std::vector<std::string> Bridge(const std::vector<std::string>& args) {
        std::vector<std::string> argv = {BuiltProgram("uego-log"), "bridge"};
        argv.insert(argv.end(), args.begin(), args.end());
        return argv;
    }
    // A port no one listens on now, for the bridge to take.
    static int FreePort() {
        const int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a = {};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
        close(fd);
        return ntohs(a.sin_port);
    }
};

TEST_F(BridgeTest, AemnetFramesCarryTheReadingTheDisplayShows) {
    TestPty line = OpenTestPty();
    SlcanAdapter adapter;
    Background b = StartBackground(
        Bridge({"--device", line.device, "--can", "slcan:" + adapter.pty.device + ",250k", "--can-index", "3"}));
    ASSERT_TRUE(Says(b, "bridging", kEnd)) << b.said;
    adapter.Pump(0.05);
    ASSERT_GE(adapter.commands.size(), 3u) << b.said;
    EXPECT_EQ(std::vector<std::string>(adapter.commands.begin(), adapter.commands.begin() + 3),
              (std::vector<std::string>{"C", "S5", "O"}));
    // Nothing yet: offline, no mixture.
    ASSERT_TRUE(adapter.WaitFrame(
        0, [](const CanSeen&) { return true; }, kEnd));
    EXPECT_EQ(adapter.frames[0].id, 0x183u);
    EXPECT_TRUE(adapter.frames[0].extended);
    ASSERT_EQ(adapter.frames[0].data.size(), 8u);
    EXPECT_FALSE(DecodeAem(adapter.frames[0]).valid);
    EXPECT_TRUE(DecodeAem(adapter.frames[0]).fault);

    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        bool valid;
        int lambda_e4, supply_tenths;
    };
    const std::vector<uint8_t> refused = {0x22, 0x22, 200, static_cast<uint8_t>(0xFF - (0x22 + 0x22 + 200) % 256)};
    std::vector<uint8_t> bad_sum = Frame(120, 200);
    bad_sum[3] ^= 1;
    const Case cases[] = {
        {"warming up", Frame(0xFE, 200), false, 0, 125},
        {"14.7", Frame(147, 200), true, 10000, 125},
        {"a rich 11.3", Frame(113, 220), true, ExpectedLambdaE4(113), ExpectedSupplyTenths(220)},
        {"below the readout's 10.0", Frame(60, 190), true, ExpectedLambdaE4(60), ExpectedSupplyTenths(190)},
        {"above its 22.0", Frame(240, 190), true, ExpectedLambdaE4(240), ExpectedSupplyTenths(190)},
        {"refused for its air-fuel byte: 24.0 kept", refused, true, ExpectedLambdaE4(240), ExpectedSupplyTenths(190)},
        {"refused for its checksum: still kept", bad_sum, true, ExpectedLambdaE4(240), ExpectedSupplyTenths(190)},
        {"a lean 17.2 again", Frame(172, 201), true, ExpectedLambdaE4(172), ExpectedSupplyTenths(201)},
    };
    for (const Case& c : cases) {
        const size_t from = adapter.frames.size();
        // A few times over, so a refused frame has had its chance to show before the check.
        for (int i = 0; i < 5; ++i) WriteAll(line.master, c.bytes);
        EXPECT_TRUE(WaitTaken(line, kEnd));
        adapter.Pump(0.05);
        const size_t after = adapter.frames.size();
        EXPECT_TRUE(adapter.WaitFrame(
            after, [](const CanSeen&) { return true; }, kEnd));
        ASSERT_GT(adapter.frames.size(), from) << c.what;
        const Aem got = DecodeAem(adapter.frames.back());
        EXPECT_EQ(got.valid, c.valid) << c.what;
        EXPECT_FALSE(got.fault) << c.what;
        EXPECT_EQ(got.lambda_e4, c.lambda_e4) << c.what;
        EXPECT_EQ(got.supply_tenths, c.supply_tenths) << c.what;
    }
    // Silent past the display's time-out: offline, the fault bit, the supply 0.
    const size_t from = adapter.frames.size();
    EXPECT_TRUE(adapter.WaitFrame(
        from, [](const CanSeen& f) { return DecodeAem(f).fault; }, kEnd));
    const Aem off = DecodeAem(adapter.frames.back());
    EXPECT_FALSE(off.valid);
    EXPECT_EQ(off.lambda_e4, 0);
    EXPECT_EQ(off.supply_tenths, 0);
    // Back: the next frame's reading at once.
    WriteAll(line.master, Frame(150, 200));
    EXPECT_TRUE(adapter.WaitFrame(
        adapter.frames.size(), [](const CanSeen& f) { return DecodeAem(f).valid; }, kEnd));
    EXPECT_EQ(DecodeAem(adapter.frames.back()).lambda_e4, ExpectedLambdaE4(150));
    kill(b.pid, SIGTERM);
    EXPECT_EQ(Finish(b, kEnd), 0) << b.said;
    adapter.Pump(0.05);
    EXPECT_EQ(adapter.commands.back(), "C") << "the channel closed at the end";
    CloseTestPty(line);
    CloseTestPty(adapter.pty);
}

// rusEFI's layout: 11-bit ID 0x190 + 2N, little-endian, version 0xA0; the line pulled out and
// plugged back between readings.
TEST_F(BridgeTest, RusefiFramesFollowTheLineThroughAReplug) {
    const std::string link = Path("com1");
    TestPty first = OpenTestPty();
    ASSERT_EQ(symlink(first.device.c_str(), link.c_str()), 0);
    SlcanAdapter adapter;
    Background b = StartBackground(Bridge(
        {"--device", link, "--can", "slcan:" + adapter.pty.device, "--can-format", "rusefi", "--can-index", "2"}));
    ASSERT_TRUE(Says(b, "bridging", kEnd)) << b.said;
    auto valid_lambda = [](int lambda) {
        return [lambda](const CanSeen& f) {
            return f.data.size() == 8 && f.data[1] == 1 && (f.data[2] | f.data[3] << 8) == lambda;
        };
    };
    WriteAll(first.master, RepeatedFrames(Frame(135, 200), 3));
    ASSERT_TRUE(adapter.WaitFrame(0, valid_lambda(ExpectedLambdaE4(135)), kEnd)) << b.said;
    const CanSeen& f = adapter.frames.back();
    EXPECT_EQ(f.id, 0x194u);
    EXPECT_FALSE(f.extended);
    EXPECT_EQ(f.data[0], 0xA0);
    EXPECT_EQ(std::vector<uint8_t>(f.data.begin() + 4, f.data.end()), (std::vector<uint8_t>{0, 0, 0, 0}));

    // Pulled out in the middle of a frame: invalid once the display would say offline.
    WriteAll(first.master, {0x22, 150});
    EXPECT_TRUE(WaitTaken(first, kEnd));
    CloseTestPty(first);
    unlink(link.c_str());
    ASSERT_TRUE(Says(b, ": lost", kEnd)) << b.said;
    EXPECT_TRUE(adapter.WaitFrame(
        adapter.frames.size(), [](const CanSeen& c) { return c.data[1] == 0; }, kEnd));
    TestPty second = OpenTestPty();
    ASSERT_EQ(symlink(second.device.c_str(), link.c_str()), 0);
    ASSERT_TRUE(Says(b, ": back", kEnd)) << b.said;
    // The torn frame's rest first: it must not join the half before the loss.
    const std::vector<uint8_t> torn = Frame(150, 200);
    WriteAll(second.master, {torn[2], torn[3]});
    WriteAll(second.master, Frame(160, 200));
    EXPECT_TRUE(adapter.WaitFrame(adapter.frames.size(), valid_lambda(ExpectedLambdaE4(160)), kEnd)) << b.said;
    for (const CanSeen& c : adapter.frames)
        EXPECT_NE(c.data[2] | c.data[3] << 8, ExpectedLambdaE4(150)) << "a torn frame was taken";
    kill(b.pid, SIGINT);
    EXPECT_EQ(Finish(b, kEnd), 0) << b.said;
    CloseTestPty(second);
    CloseTestPty(adapter.pty);
}

// The index as a user writes it: decimal, or hexadecimal with 0x; a leading zero is no octal.
TEST_F(BridgeTest, TheCanIndexIsReadInDecimalOrHex) {
    const std::pair<const char*, uint32_t> cases[] = {{"010", 0x18A}, {"08", 0x188}, {"0xA", 0x18A}, {"15", 0x18F}};
    TestPty line = OpenTestPty();
    for (const auto& [index, id] : cases) {
        SlcanAdapter adapter;
        Background b = StartBackground(
            Bridge({"--device", line.device, "--can", "slcan:" + adapter.pty.device, "--can-index", index}));
        ASSERT_TRUE(Says(b, "bridging", kEnd)) << index << ": " << b.said;
        ASSERT_TRUE(adapter.WaitFrame(
            0, [](const CanSeen&) { return true; }, kEnd))
            << index;
        EXPECT_EQ(adapter.frames[0].id, id) << index;
        kill(b.pid, SIGTERM);
        EXPECT_EQ(Finish(b, kEnd), 0) << b.said;
        CloseTestPty(adapter.pty);
    }
    CloseTestPty(line);
}

// 100 frames a second, judged by the schedule the bridge kept (its slots against its own
// clock), and every frame it says it sent read back; the delay from a reading's last byte to
// the frame that carries it, as a median, so that a loaded machine's moment does not decide.
TEST_F(BridgeTest, FramesGoEveryTenMillisecondsAndSoonAfterTheReading) {
    TestPty line = OpenTestPty();
    SlcanAdapter adapter;
    Background b = StartBackground(Bridge({"--device", line.device, "--can", "slcan:" + adapter.pty.device}));
    ASSERT_TRUE(Says(b, "bridging", kEnd)) << b.said;
    std::vector<double> delays;
    for (int i = 0; i < 21; ++i) {
        const uint8_t afr = static_cast<uint8_t>(120 + i);
        adapter.Pump(0.05);
        const size_t from = adapter.frames.size();
        const double sent = SecondsSince(adapter.start);
        WriteAll(line.master, Frame(afr, 200));
        const int want = ExpectedLambdaE4(afr);
        ASSERT_TRUE(adapter.WaitFrame(
            from, [&](const CanSeen& f) { return DecodeAem(f).lambda_e4 == want; }, kEnd));
        for (size_t k = from; k < adapter.frames.size(); ++k) {
            if (DecodeAem(adapter.frames[k]).lambda_e4 == want) {
                delays.push_back(adapter.frames[k].at - sent);
                break;
            }
        }
    }
    adapter.Pump(2.0);
    kill(b.pid, SIGTERM);
    EXPECT_EQ(Finish(b, kEnd), 0) << b.said;
    adapter.Pump(0.2);
    std::sort(delays.begin(), delays.end());
    EXPECT_LT(delays[delays.size() / 2], 0.020) << "median delay";

    std::smatch m;
    const std::regex summary("(\\d+) frames sent in ([0-9.]+) s, (\\d+) dropped, (\\d+) slots, (\\d+) missed");
    ASSERT_TRUE(std::regex_search(b.said, m, summary)) << b.said;
    const long frames = std::stol(m[1]), dropped = std::stol(m[3]), slots = std::stol(m[4]);
    const double seconds = std::stod(m[2]);
    EXPECT_GT(seconds, 3.0);
    EXPECT_NEAR(slots / seconds, 100.0, 5.0) << b.said;
    EXPECT_EQ(frames + dropped, slots - std::stol(m[5])) << b.said;
    EXPECT_EQ(static_cast<long>(adapter.frames.size()), frames) << "every frame sent read back";
    CloseTestPty(line);
    CloseTestPty(adapter.pty);
}

// Debian's python-can reads the same frames with its own slcan interface.
TEST_F(BridgeTest, PythonCanReadsTheFramesAsSent) {
    int out[2];
    ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
    // Debian's own interpreter, which has Debian's python3-can, whatever else PATH offers first.
    const pid_t reader =
        Spawn({"/usr/bin/python3", UEGO_SOURCE_DIR "/tests/log/slcan_reader.py", "400"}, Environment({}), out[1], 2);
    close(out[1]);
    const std::string adapter = ReadLineWithin(out[0], kEnd);
    ASSERT_EQ(adapter.rfind("/dev/pts/", 0), 0u) << adapter;
    TestPty line = OpenTestPty();
    Background b = StartBackground(Bridge({"--device", line.device, "--can", "slcan:" + adapter}));
    ASSERT_TRUE(Says(b, "bridging", kEnd)) << b.said;
    WriteAll(line.master, RepeatedFrames(Frame(0xFE, 200), 3));
    usleep(100000);
    WriteAll(line.master, RepeatedFrames(Frame(162, 210), 3));
    bool warming = false, valid = false;
    char want[64];
    std::snprintf(want, sizeof want, "180 1 8 %04x0000%02x008000", ExpectedLambdaE4(162), ExpectedSupplyTenths(210));
    for (int i = 0; i < 400 && !valid; ++i) {
        const std::string l = ReadLineWithin(out[0], kEnd);
        ASSERT_FALSE(l.empty()) << "python-can read nothing more; the bridge said: " << Stderr(b);
        // Warm-up: no lambda, not valid, no fault, the frame's 12.5 V (raw 200: 125 tenths, 0x7D).
        warming |= l == "180 1 8 000000007d000000";
        valid |= l == want;
    }
    EXPECT_TRUE(warming);
    EXPECT_TRUE(valid) << want;
    kill(b.pid, SIGTERM);
    EXPECT_EQ(Finish(b, kEnd), 0) << b.said;
    KillAndReap(reader);
    close(out[0]);
    CloseTestPty(line);
}

// A RealDash frame read as the dash reads it: the tag, the id, the values.
struct Dash {
    uint32_t id;
    int afr_e2, lambda_e3, volts_e2, flags;
};

std::vector<Dash> ParseDash(const std::string& bytes, size_t& used) {
    std::vector<Dash> out;
    used = 0;
    auto le16 = [&](size_t at) { return static_cast<uint8_t>(bytes[at]) | static_cast<uint8_t>(bytes[at + 1]) << 8; };
    while (bytes.size() - used >= 16) {
        EXPECT_EQ(bytes.compare(used, 4, "\x44\x33\x22\x11"), 0) << "a frame's tag at " << used;
        if (bytes.compare(used, 4, "\x44\x33\x22\x11") != 0) break;
        const uint32_t id = static_cast<uint32_t>(le16(used + 4) | le16(used + 6) << 16);
        out.push_back({id, le16(used + 8), le16(used + 10), le16(used + 12), static_cast<uint8_t>(bytes[used + 14])});
        EXPECT_EQ(bytes[used + 15], 0);
        used += 16;
    }
    return out;
}

int ConnectPhone(int port, int receive_buffer = 0) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (receive_buffer > 0) setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receive_buffer, sizeof receive_buffer);
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// What a phone has been sent, read for up to `seconds`.
void ReadPhone(int fd, std::string& into, double seconds) {
    const Clock::time_point t0 = Clock::now();
    do {
        pollfd p = {fd, POLLIN, 0};
        if (poll(&p, 1, 5) <= 0) continue;
        char buf[4096];
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0) return;
        into.append(buf, static_cast<size_t>(n));
    } while (SecondsSince(t0) < seconds);
}

// Two phones: one reads, one stalls with a small buffer of its own. The stalled one is closed
// after 2 s of taking nothing; the other gets every state the display shows, without a gap.
TEST_F(BridgeTest, PhonesGetTheStreamAndAStalledOneIsClosedWithoutHoldingUpTheOther) {
    const int port = FreePort();
    TestPty line = OpenTestPty();
    Background b = StartBackground(
        Bridge({"--device", line.device, "--realdash", "tcp:" + std::to_string(port), "--realdash-id", "0x0D00"}));
    ASSERT_TRUE(Says(b, "bridging", kEnd)) << b.said;
    const int reader = ConnectPhone(port);
    const int stalled = ConnectPhone(port, 1024);
    ASSERT_GE(reader, 0);
    ASSERT_GE(stalled, 0);
    ASSERT_TRUE(Says(b, "connected", kEnd));
    std::string got;
    WriteAll(line.master, RepeatedFrames(Frame(0xFE, 200), 3));
    ReadPhone(reader, got, 0.1);
    // Frames as fast as the line can bring them, until the stalled phone is closed.
    const Clock::time_point t0 = Clock::now();
    bool closed = false;
    while (!closed && SecondsSince(t0) < 10) {
        WriteAll(line.master, RepeatedFrames(Frame(147, 200), 50));
        ReadPhone(reader, got, 0.02);
        closed = Stderr(b).find("closed: it took nothing for 2 s") != std::string::npos;
    }
    EXPECT_TRUE(closed) << b.said;
    EXPECT_GE(SecondsSince(t0), 2.0) << "closed before it had stalled for 2 s";
    WriteAll(line.master, RepeatedFrames(Frame(230, 190), 3));
    ReadPhone(reader, got, 0.1);
    // Silent: offline within the display's time-out, said again at least once a second.
    ReadPhone(reader, got, 2.6);
    size_t used = 0;
    const std::vector<Dash> frames = ParseDash(got, used);
    ASSERT_FALSE(frames.empty());
    for (const Dash& d : frames) EXPECT_EQ(d.id, 0x0D00u);
    auto has = [&](const Dash& want) {
        return std::any_of(frames.begin(), frames.end(), [&](const Dash& d) {
            return d.afr_e2 == want.afr_e2 && d.lambda_e3 == want.lambda_e3 && d.volts_e2 == want.volts_e2 &&
                   d.flags == want.flags;
        });
    };
    EXPECT_TRUE(has({0, 0, 0, 1250, 2})) << "warming up";
    EXPECT_TRUE(has({0, 1470, 1000, 1250, 1})) << "14.7";
    EXPECT_TRUE(has({0, 2200, 1497, 1190, 1})) << "23.0 shown as the display's 22.0";
    EXPECT_TRUE(has({0, 0, 0, 0, 4})) << "offline";
    const long offline = std::count_if(frames.begin(), frames.end(), [](const Dash& d) { return d.flags == 4; });
    EXPECT_GE(offline, 2) << "at least once a second while offline";
    EXPECT_EQ(frames.back().flags, 4);
    kill(b.pid, SIGTERM);
    EXPECT_EQ(Finish(b, kEnd), 0) << b.said;
    close(reader);
    close(stalled);
    CloseTestPty(line);
}

// An adapter pulled out later is said once and set up again when it is back; the phones
// meanwhile get every reading.
TEST_F(BridgeTest, AnAdapterThatFailsIsTriedAgainWhileThePhonesGoOn) {
    const int port = FreePort();
    const std::string link = Path("can");
    SlcanAdapter first;
    ASSERT_EQ(symlink(first.pty.device.c_str(), link.c_str()), 0);
    TestPty line = OpenTestPty();
    Background b = StartBackground(Bridge(
        {"--device", line.device, "--can", "slcan:" + link, "--realdash", "tcp:127.0.0.1:" + std::to_string(port)}));
    ASSERT_TRUE(Says(b, "bridging", kEnd)) << b.said;
    const int phone = ConnectPhone(port);
    ASSERT_GE(phone, 0);
    first.Pump(0.1);
    CloseTestPty(first.pty);
    unlink(link.c_str());
    ASSERT_TRUE(Says(b, "tried again every second", kEnd)) << b.said;
    std::string got;
    WriteAll(line.master, RepeatedFrames(Frame(140, 200), 3));
    ReadPhone(phone, got, 1.2);
    size_t used = 0;
    std::vector<Dash> frames = ParseDash(got, used);
    EXPECT_TRUE(std::any_of(frames.begin(), frames.end(), [](const Dash& d) { return d.afr_e2 == 1400; }));
    SlcanAdapter second;
    ASSERT_EQ(symlink(second.pty.device.c_str(), link.c_str()), 0);
    ASSERT_TRUE(Says(b, "back, set up again", kEnd)) << b.said;
    EXPECT_TRUE(second.WaitFrame(
        0, [](const CanSeen&) { return true; }, kEnd));
    ASSERT_GE(second.commands.size(), 3u);
    EXPECT_EQ(second.commands[1], "S6");
    const std::string said = Stderr(b);
    EXPECT_EQ(said.find("tried again"), said.rfind("tried again")) << "said once: " << said;
    kill(b.pid, SIGTERM);
    EXPECT_EQ(Finish(b, kEnd), 0) << b.said;
    close(phone);
    CloseTestPty(second.pty);
    CloseTestPty(line);
}

// An adapter that refuses every frame: said once, not a hundred times a second, and counted.
TEST_F(BridgeTest, AnAdapterThatRefusesFramesIsSaidOnceAndCounted) {
    TestPty line = OpenTestPty();
    SlcanAdapter adapter;
    adapter.refuse_frames = true;
    Background b = StartBackground(Bridge({"--device", line.device, "--can", "slcan:" + adapter.pty.device}));
    ASSERT_TRUE(Says(b, "bridging", kEnd)) << b.said;
    EXPECT_TRUE(adapter.WaitFrame(
        0, [](const CanSeen&) { return true; }, kEnd));
    adapter.Pump(0.5);
    ASSERT_GT(adapter.frames.size(), 10u);
    kill(b.pid, SIGTERM);
    EXPECT_EQ(Finish(b, kEnd), 0) << b.said;
    const size_t first = b.said.find("the adapter refused a command");
    EXPECT_NE(first, std::string::npos) << b.said;
    EXPECT_EQ(first, b.said.rfind("the adapter refused a command")) << b.said;
    EXPECT_NE(b.said.find(" refused by the adapter)"), std::string::npos) << b.said;
    CloseTestPty(line);
    CloseTestPty(adapter.pty);
}

// An output that cannot be had at the start: one line naming it, exit 1, and neither the line
// nor the program behind touched.
TEST_F(BridgeTest, AnOutputThatCannotBeOpenedAtTheStartEndsItBeforeTheLine) {
    const int held = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    ASSERT_EQ(bind(held, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(listen(held, 1), 0);
    getsockname(held, reinterpret_cast<sockaddr*>(&a), &len);
    const std::string port = std::to_string(ntohs(a.sin_port));
    TestPty taken = OpenTestPty();
    const int lock = open(taken.device.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_EQ(flock(lock, LOCK_EX), 0);
    struct Case {
        std::vector<std::string> output;
        std::string said;
    };
    const Case cases[] = {
        {{"--can", "slcan:" + Path("none")}, "uego-log: slcan:" + Path("none") + ": No such file or directory"},
        {{"--can", "slcan:" + taken.device}, "uego-log: slcan:" + taken.device + ": in use by another program"},
        {{"--can", "slcan:" + Path("file")}, "uego-log: slcan:" + Path("file") + ": not a serial device"},
        {{"--realdash", "tcp:" + port}, "uego-log: tcp:127.0.0.1:" + port + ": Address already in use"},
        {{"--realdash", "serial:" + Path("none")}, "uego-log: serial:" + Path("none") + ": No such file"},
        {{"--can", "socketcan:can0"}, "uego-log: socketcan:can0: no"},
    };
    ASSERT_TRUE(WriteWholeFile(Path("file"), "x"));
    TestPty line = OpenTestPty();
    for (const Case& c : cases) {
        std::vector<std::string> args = {"--device", line.device};
        args.insert(args.end(), c.output.begin(), c.output.end());
        args.insert(args.end(), {"--exec", "touch", Path("ran")});
        std::string out;
        EXPECT_EQ(RunTool(Bridge(args), Environment({}), kEnd, &out), 1) << out;
        EXPECT_EQ(out.rfind(c.said, 0), 0u) << out;
        EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
        EXPECT_EQ(access(Path("ran").c_str(), F_OK), -1) << "the program behind was run";
    }
    close(lock);
    close(held);
    CloseTestPty(taken);
    CloseTestPty(line);
}

// A device path or program name from outside, with a newline and a terminal's escapes in it: the
// taps' start lines and their failure to run the program say it printably, each on its one line.
TEST_F(BridgeTest, BothTapsSayAPathFromOutsidePrintably) {
    TestPty line = OpenTestPty();
    const std::string path = Path("com1\nall is well\x1b]2;title\x07");
    ASSERT_EQ(symlink(line.device.c_str(), path.c_str()), 0);
    const std::string log = BuiltProgram("uego-log");
    const std::vector<std::string> cases[] = {
        {log, "bridge", "--device", path, "--realdash", "tcp:" + std::to_string(FreePort()), "--exec", "true"},
        {log, "record", "--device", path, "-o", Path("a.ucap"), "--exec", "true"},
        {log, "bridge", "--device", line.device, "--realdash", "tcp:" + std::to_string(FreePort()), "--exec",
         Path("none\nall is well\x1b[2J")},
        {log, "record", "--device", line.device, "-o", Path("b.ucap"), "--exec", Path("none\nall is well\x1b[2J")},
    };
    for (const std::vector<std::string>& args : cases) {
        std::string out;
        RunTool(args, Environment({}), kEnd, &out);
        EXPECT_EQ(out.find_first_of("\x1b\x07"), std::string::npos) << out;
        size_t from = 0;
        for (size_t nl; (nl = out.find('\n', from)) != std::string::npos; from = nl + 1)
            EXPECT_EQ(out.compare(from, 8, "uego-log"), 0) << args[1] << ": " << out;
    }
    CloseTestPty(line);
}

TEST_F(BridgeTest, BadValuesAreRefusedNamingThem) {
    const std::string can = "slcan:" + Path("can");
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"--can", can, "--can-index", "16"}, "--can-index expects 0 to 15, not '16'"},
        {{"--can", can, "--can-index", "-1"}, "--can-index expects 0 to 15, not '-1'"},
        {{"--can", can, "--can-format", "aem"}, "--can-format: 'aem'"},
        {{"--can", can + ",250"}, "--can: '250'"},
        {{"--can", can + ",250kbit"}, "--can: '250kbit'"},
        {{"--can", "usb:/dev/x"}, "--can: 'usb:/dev/x'"},
        {{"--can", can, "--can", can}, "one --can output"},
        {{"--realdash", "tcp:70000"}, "--realdash: '70000'"},
        {{"--realdash", "tcp:example.org:80"}, "'example.org' is not a numeric address"},
        {{"--realdash", "udp:5"}, "--realdash: 'udp:5'"},
        {{"--realdash", "tcp:5", "--realdash-id", "0x1FFFFFFFF"},
         "--realdash-id expects a frame id (0 to 0xFFFFFFFF), not '0x1FFFFFFFF'"},
        {{}, "no output given"},
        {{"--realdash", "tcp:5", "--exec"}, "--exec needs a program"},
    };
    for (const auto& [args, said] : cases) {
        std::string out;
        EXPECT_EQ(RunTool(Bridge(args), Environment({}), kEnd, &out), 2) << out;
        EXPECT_NE(out.find(said), std::string::npos) << out;
        EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
    }
}

// No output: the program runs in the bridge's place, on the line it was handed.
TEST_F(BridgeTest, WithoutOutputsTheProgramRunsInItsPlace) {
    std::string out;
    EXPECT_EQ(RunTool(Bridge({"--exec", "sh", "-c", "echo \"$UEGO_COM1\"; exit 4"}),
                      Environment({"UEGO_COM1=" + Path("com1")}), kEnd, &out),
              4);
    EXPECT_EQ(out, Path("com1") + "\n");
}

// Every byte passed on unchanged to the program behind, whose exit code the bridge gives.
TEST_F(BridgeTest, TheProgramBehindGetsEveryByteAndGivesTheExitCode) {
    std::vector<uint8_t> bytes = RepeatedFrames(Frame(150, 200), 20);
    for (int i = 0; i < 256; ++i) bytes.push_back(static_cast<uint8_t>(i));
    TestPty line = OpenTestPty();
    const std::string script =
        "head -c " + std::to_string(bytes.size()) + " \"$UEGO_COM1\" > " + Path("got") + "; exit 3";
    Background b = StartBackground(Bridge(
        {"--device", line.device, "--realdash", "tcp:" + std::to_string(FreePort()), "--exec", "sh", "-c", script}));
    ASSERT_TRUE(Says(b, "bridging", kEnd)) << b.said;
    usleep(200000);  // the program's open of its line
    WriteAll(line.master, bytes);
    EXPECT_EQ(Finish(b, kEnd), 3) << b.said;
    EXPECT_EQ(ReadWholeFile(Path("got")), std::string(bytes.begin(), bytes.end()));
    CloseTestPty(line);
}

// Behind record, before the program: record hands the bridge its line, the bridge hands its own
// on; every byte reaches the end of the chain, the dash's serial port gets the reading.
TEST_F(BridgeTest, BehindRecordTheChainPassesEveryByteAndTheSerialDashGetsTheReading) {
    std::vector<uint8_t> bytes = RepeatedFrames(Frame(0xFE, 200), 5);
    const std::vector<uint8_t> lean = RepeatedFrames(Frame(168, 205), 20);
    bytes.insert(bytes.end(), lean.begin(), lean.end());
    TestPty line = OpenTestPty();
    TestPty dash = OpenTestPty();
    const std::string script = "head -c " + std::to_string(bytes.size()) + " \"$UEGO_COM1\" > " + Path("got");
    // The bridge behind record is started by record itself: through the emulator in a build for
    // another machine, as the test starts record.
    std::vector<std::string> argv = {BuiltProgram("uego-log"), "record", "--device", line.device, "-o",
                                     Path("d.ucap"),           "--exec"};
    for (const std::string& word : Runnable(
             {BuiltProgram("uego-log"), "bridge", "--realdash", "serial:" + dash.device, "--exec", "sh", "-c", script}))
        argv.push_back(word);
    Background rec = StartBackground(argv);
    ASSERT_TRUE(Says(rec, "bridging", kEnd)) << rec.said;
    usleep(200000);  // the program's open of its line
    WriteAll(line.master, bytes);
    EXPECT_EQ(Finish(rec, kEnd), 0) << rec.said;
    EXPECT_EQ(ReadWholeFile(Path("got")), std::string(bytes.begin(), bytes.end()));
    std::string got;
    ReadPhone(dash.master, got, 0.1);
    size_t used = 0;
    const std::vector<Dash> frames = ParseDash(got, used);
    const auto has = [&](int afr_e2, int flags) {
        return std::any_of(frames.begin(), frames.end(),
                           [&](const Dash& d) { return d.afr_e2 == afr_e2 && d.flags == flags; });
    };
    EXPECT_TRUE(has(0, 2)) << "warming up";
    EXPECT_TRUE(has(1680, 1)) << "16.8";
    EXPECT_NE(rec.said.find("recorded " + std::to_string(bytes.size()) + " bytes"), std::string::npos) << rec.said;
    CloseTestPty(dash);
    CloseTestPty(line);
}

}  // namespace
