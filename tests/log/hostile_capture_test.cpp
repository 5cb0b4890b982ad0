// Captures made to hurt the readers: times at the format's extremes, headers that lie, texts that
// carry terminal escapes, a capture far larger than memory. Every reader ends, says what it left
// out, and prints nothing false.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "capture/capture_crc.h"
#include "capture/capture_encoder.h"
#include "log_run.h"
#include "support/files.h"
#include "support/frames.h"
#include "support/process.h"

namespace {

constexpr int64_t kStart = 1798020000000000;               // 2026-12-23 10:00:00 UTC
constexpr int64_t kMaxUs = int64_t{3155760000} * 1000000;  // the longest a capture may span

CaptureHeader Header() {
    CaptureHeader h;
    h.start_unix_us = kStart;
    h.utc_offset_s = 3600;
    h.device = "/dev/ttyUSB0";
    h.program_version = "1.1.0";
    return h;
}

// A second of a steady 14.7 at 10 frames a second from time 0.
void SomeFrames(CaptureEncoder& e) {
    EncodeEvent(e, 0, LineEvent::kOpened);
    for (int i = 1; i <= 10; ++i) {
        const std::vector<uint8_t> frame = FrameBytes(0x93, 0xDC);
        EncodeBytes(e, i * 100000, frame.data(), frame.size());
    }
}

std::string Bytes(const std::vector<uint8_t>& b) { return std::string(b.begin(), b.end()); }

// Frames, then a checkpoint at time t (which may be beyond any sane recording).
std::string FramesThenCheckpointAt(int64_t t) {
    CaptureEncoder e;
    StartCaptureEncoder(e, Header());
    SomeFrames(e);
    EncodeCheckpoint(e, 1000000);
    EncodeCheckpoint(e, t);
    return Bytes(e.out);
}

std::string WithHeader(const CaptureHeader& h) {
    CaptureEncoder e;
    StartCaptureEncoder(e, h);
    SomeFrames(e);
    EncodeEvent(e, 1100000, LineEvent::kEnded);
    EncodeCheckpoint(e, 1100000);
    return Bytes(e.out);
}

// The header's length field set to n (the CRC made to match it again).
std::string HeaderLength(uint32_t n) {
    std::string b = WithHeader(Header());
    for (int i = 0; i < 4; ++i) b[10 + i] = static_cast<char>(n >> (8 * i));
    const uint32_t crc = Crc32Update(0, reinterpret_cast<const uint8_t*>(b.data()), n - 4);
    for (int i = 0; i < 4; ++i) b[n - 4 + i] = static_cast<char>(crc >> (8 * i));
    return b;
}

struct Crafted {
    const char* name;
    std::string file;
    int code;             // of every reader
    const char* message;  // a part of its one stderr line
};

std::vector<Crafted> CraftedCaptures() {
    CaptureHeader far_start = Header();
    far_start.start_unix_us = INT64_MAX - 1000;
    CaptureHeader far_offset = Header();
    far_offset.utc_offset_s = INT32_MIN;
    CaptureEncoder late;
    StartCaptureEncoder(late, Header());
    SomeFrames(late);
    EncodeCheckpoint(late, 1000000);
    const std::vector<uint8_t> frame = FrameBytes(0x93, 0xDC);
    EncodeBytes(late, INT64_MAX - 400, frame.data(), frame.size());
    return {
        {"checkpoint-near-2^63", FramesThenCheckpointAt(INT64_MAX - 1), 0, "left out: not a valid record"},
        {"checkpoint-near-2^62", FramesThenCheckpointAt(int64_t{1} << 62), 0, "left out: not a valid record"},
        {"just-past-100-years", FramesThenCheckpointAt(kMaxUs + 1), 0, "left out: not a valid record"},
        {"frame-at-2^63-400", Bytes(late.out), 0, "left out: not a valid record"},
        {"header-length-30", HeaderLength(30), 1, "capture header is damaged (its length 30 is less than 41)"},
        {"start-in-year-294247", WithHeader(far_start), 1, "capture header is damaged (its start time"},
        {"offset-of-596523-hours", WithHeader(far_offset), 1, "capture header is damaged (its UTC offset"},
    };
}

const std::vector<std::vector<std::string>> kReaders = {
    {"info"},
    {"info", "--json"},
    {"decode", "--all"},
    {"decode", "--format", "msl"},
    {"plot", "-o", "@.png"},
    {"screen", "--at", "0.5", "-o", "@.png"},
};

// Every reader on every crafted capture: it ends, with one line saying what is wrong or left
// out, and no time it prints is negative or beyond the last trusted record.
TEST(HostileCaptureTest, EveryReaderEndsAndSaysWhatItLeftOut) {
    Scratch scratch;
    for (const Crafted& c : CraftedCaptures()) {
        SCOPED_TRACE(c.name);
        const std::string path = scratch.Path(std::string(c.name) + ".ucap");
        ASSERT_TRUE(WriteWholeFile(path, c.file));
        for (std::vector<std::string> args : kReaders) {
            for (std::string& a : args)
                if (a == "@.png") a = scratch.Path("out.png");
            args.insert(args.begin() + 1, path);
            SCOPED_TRACE(args[0] + (args.size() > 2 ? " " + args[2] : ""));
            const LogRun run = RunLog(args);
            ASSERT_EQ(run.code, c.code) << run.err;
            ASSERT_EQ(Lines(run.err).size(), 1u) << run.err;
            EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
            EXPECT_EQ(run.out.find("-9223372036854"), std::string::npos) << run.out;
            for (const std::string& line : Lines(run.out)) EXPECT_NE(line.rfind('-', 0), 0u) << line;
            EXPECT_EQ(run.out.find("294247"), std::string::npos) << run.out;
            if (c.code == 0 && args[0] == "info") {
                EXPECT_NE(run.out.find(args.size() > 2 ? "\"duration_s\": 1.000" : "duration   0:01.000"),
                          std::string::npos)
                    << run.out;
            }
        }
    }
}

// A recording a hundred years long is the longest there is: every reader draws and counts it in
// bounded time and memory.
TEST(HostileCaptureTest, AHundredYearSpanIsReadInFull) {
    Scratch scratch;
    const std::string path = scratch.Path("century.ucap"), png = scratch.Path("century.png");
    ASSERT_TRUE(WriteWholeFile(path, FramesThenCheckpointAt(kMaxUs)));
    const LogRun info = RunLog({"info", path});
    ASSERT_EQ(info.code, 0) << info.err;
    EXPECT_NE(info.out.find("duration   876600:00:00.000 (cut short)"), std::string::npos) << info.out;
    const LogRun plot = RunLog({"plot", path, "-o", png, "--width", "320"});
    EXPECT_EQ(plot.code, 0) << plot.err;
    EXPECT_TRUE(Exists(png));
}

// The wall clock of offsets that are not whole minutes: the nearest minute is shown, and the time
// is given in it, so every stamp names the right moment.
TEST(HostileCaptureTest, OffsetsThatAreNotWholeMinutesGiveTheRightMoment) {
    Scratch scratch;
    const struct {
        int32_t offset_s;
        const char* first_row;  // the frame at 0.1 s, 2026-12-23 10:00:00.100 UTC
    } kCases[] = {
        {3601, "2026-12-23T11:00:00.100+01:00"},  {3630, "2026-12-23T11:01:00.100+01:01"},
        {-1, "2026-12-23T10:00:00.100+00:00"},    {-90, "2026-12-23T09:58:00.100-00:02"},
        {-3600, "2026-12-23T09:00:00.100-01:00"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.offset_s);
        CaptureHeader h = Header();
        h.utc_offset_s = c.offset_s;
        const std::string path = scratch.Path("offset.ucap");
        ASSERT_TRUE(WriteWholeFile(path, WithHeader(h)));
        const LogRun run = RunLog({"decode", "--clock", "wall", path});
        ASSERT_EQ(run.code, 0) << run.err;
        const std::vector<std::string> lines = Lines(run.out);
        ASSERT_GE(lines.size(), 2u);
        EXPECT_EQ(Split(lines[1], ',')[0], c.first_row);
    }
}

// JSON as a real parser reads it, strictly as UTF-8.
std::string JsonProblem(const std::string& text, const std::string& scratch_file, std::string* device) {
    if (!WriteWholeFile(scratch_file, text)) return "cannot write " + scratch_file;
    std::string out;
    const int code = RunTool({"python3", "-c",
                              "import json,sys\n"
                              "d=json.load(open(sys.argv[1],encoding='utf-8',errors='strict'))\n"
                              "sys.stdout.write(d['device'].encode('utf-8','surrogateescape').hex())",
                              scratch_file},
                             {SearchPathEnv()}, 30, &out);
    if (code != 0) return out;
    if (device != nullptr) *device = out;
    return "";
}

std::string Hex(const std::string& s) {
    static const char digits[] = "0123456789abcdef";
    std::string h;
    for (unsigned char c : s) h += {digits[c >> 4], digits[c & 15]};
    return h;
}

// A device path and a recorder text are the recording machine's: they may hold anything. info
// shows them as printable text and says the whole report; its JSON parses and keeps the path.
TEST(HostileCaptureTest, HeaderTextsCannotReachTheTerminalOrBreakTheJson) {
    Scratch scratch;
    const struct {
        const char* what;
        std::string device;
        std::string shown;    // in info's text
        std::string in_json;  // the device as the JSON parser reads it (UTF-8)
    } kCases[] = {
        {"escapes", "/dev/\x1b]0;owned\x07tty\x1b[2J", "/dev/?]0;owned?tty?[2J", "/dev/\x1b]0;owned\x07tty\x1b[2J"},
        {"a forged line", "/dev/ttyUSB0\nbytes      0", "/dev/ttyUSB0?bytes      0", "/dev/ttyUSB0\nbytes      0"},
        {"a NUL", std::string("/dev/tty\0USB0", 13), "/dev/tty?USB0", std::string("/dev/tty\0USB0", 13)},
        {"backslash and quote", "C:\\dev\\\"com1\"", "C:\\dev\\\"com1\"", "C:\\dev\\\"com1\""},
        // Bytes that are not UTF-8 are '?' each in text, so a terminal of 8-bit controls finds no
        // CSI (0x9B, here erasing the line) there; JSON carries each as the character of its number.
        {"a byte 0xFF", "/dev/tty\xFF", "/dev/tty?", "/dev/tty\xC3\xBF"},
        {"an 8-bit CSI", "/dev/\x9BKtty", "/dev/?Ktty", "/dev/\xC2\x9BKtty"},
        {"a sequence cut short", "/dev/tty\xE2\x82", "/dev/tty??", "/dev/tty\xC3\xA2\xC2\x82"},
        {"CSI as UTF-8", "/dev/\xC2\x9BKtty", "/dev/?Ktty", "/dev/\xC2\x9BKtty"},
        {"UTF-8", "/dev/serial/by-id/usb-\xC3\xA9t\xC3\xA9", "/dev/serial/by-id/usb-\xC3\xA9t\xC3\xA9",
         "/dev/serial/by-id/usb-\xC3\xA9t\xC3\xA9"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        CaptureHeader h = Header();
        h.device = c.device;
        h.program_version = c.device;
        const std::string path = scratch.Path("texts.ucap");
        ASSERT_TRUE(WriteWholeFile(path, WithHeader(h)));
        const LogRun text = RunLog({"info", path});
        ASSERT_EQ(text.code, 0) << text.err;
        EXPECT_NE(text.out.find("device     " + c.shown + " (9600 8N1)\n"), std::string::npos) << Visible(text.out);
        EXPECT_NE(text.out.find("recorder   " + c.shown + "\n"), std::string::npos) << Visible(text.out);
        EXPECT_NE(text.out.find("\nair-fuel   "), std::string::npos) << "the whole report: " << Visible(text.out);
        EXPECT_EQ(Lines(text.out).size(), 10u) << Visible(text.out);
        const LogRun msl = RunLog({"decode", "--format", "msl", path});
        ASSERT_EQ(msl.code, 0) << msl.err;
        EXPECT_NE(msl.out.find("UEGO sensor, " + c.shown + "\"\n"), std::string::npos) << Visible(msl.out);
        const LogRun json = RunLog({"info", "--json", path});
        ASSERT_EQ(json.code, 0) << json.err;
        std::string device;
        EXPECT_EQ(JsonProblem(json.out, scratch.Path("info.json"), &device), "") << Visible(json.out);
        EXPECT_EQ(device, Hex(c.in_json));
        EXPECT_EQ(DocReaderDisagrees(path), "") << "the page's rule for outside texts";
    }
}

// A capture of 100 GB (sparse: a second of frames, then nothing but a hole) is read without
// holding it: the zeros at its end are left out with a warning.
TEST(HostileCaptureTest, ACaptureLargerThanMemoryIsReadNotLoaded) {
    Scratch scratch;
    const std::string path = scratch.Path("huge.ucap");
    ASSERT_TRUE(WriteWholeFile(path, FramesThenCheckpointAt(1000000)));
    ASSERT_EQ(truncate(path.c_str(), int64_t{100} << 30), 0);
    for (std::vector<std::string> args : kReaders) {
        for (std::string& a : args)
            if (a == "@.png") a = scratch.Path("out.png");
        args.insert(args.begin() + 1, path);
        SCOPED_TRACE(args[0]);
        const LogRun run = RunLog(args);
        EXPECT_EQ(run.code, 0) << run.err;
        EXPECT_NE(run.err.find("left out: the file ends in zero bytes"), std::string::npos) << run.err;
    }
}

}  // namespace
