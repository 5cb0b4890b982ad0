// The capture format in memory: what is written reads back exactly, and whatever happens to the
// end of a file, a reader returns either all of it or a prefix with a warning, never a misread.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "capture/capture_crc.h"
#include "capture/capture_encoder.h"
#include "capture/capture_reader.h"

namespace {

// A record as the test compares it: no pointers, no offsets.
struct Item {
    CaptureRecordKind kind;
    int64_t time_us;
    std::vector<uint8_t> bytes;
    LineEvent event;
    int64_t wall_unix_us = 0;  // a clock record's
    int32_t utc_offset_s = 0;
    bool operator==(const Item&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Item& i) {
    return os << "{kind " << static_cast<int>(i.kind) << " t " << i.time_us << " n " << i.bytes.size() << "}";
}

CaptureHeader SomeHeader() {
    CaptureHeader h;
    h.start_unix_us = 1767225600123456;  // 2026-01-01T00:00:00.123456Z
    h.utc_offset_s = 3600;
    h.baud = 9600;
    h.device = "/dev/serial/by-id/usb-adapter-if00-port0";
    h.program_version = "1.1.0";
    return h;
}

struct Opened {
    bool ok = false;
    std::string error;
    CaptureView view;
    std::vector<Item> items;
    std::vector<size_t> ends;  // where each item's record ends in the file
};

Opened Read(const std::vector<uint8_t>& file) {
    Opened o;
    o.ok = OpenCapture(file.data(), file.size(), o.view, o.error);
    if (!o.ok) return o;
    CaptureCursor c;
    CaptureRecord r;
    size_t expect_at = o.view.header_length;
    while (NextCaptureRecord(o.view, c, r)) {
        EXPECT_EQ(r.offset, expect_at);
        expect_at += r.length;
        o.ends.push_back(expect_at);
        Item i{r.kind, r.time_us, {}, r.event};
        if (r.kind == CaptureRecordKind::kBytes) i.bytes.assign(r.bytes, r.bytes + r.size);
        if (r.kind != CaptureRecordKind::kEvent) i.event = LineEvent::kOpened;
        if (r.kind == CaptureRecordKind::kClock) {
            i.wall_unix_us = r.wall_unix_us;
            i.utc_offset_s = r.utc_offset_s;
        }
        o.items.push_back(i);
    }
    EXPECT_EQ(expect_at, o.view.records_end);
    return o;
}

// A small recording: the line opens, frames arrive byte by byte and in chunks, it is lost and
// found again, with a sync every so often; ends normally. With take_each, the encoded bytes are
// taken out after every record, as a writer that empties the buffer at any moment does.
std::vector<uint8_t> SmallCapture(std::vector<Item>* want = nullptr, bool take_each = false) {
    CaptureEncoder e;
    StartCaptureEncoder(e, SomeHeader());
    std::vector<Item> items;
    std::vector<uint8_t> taken;
    auto take = [&] {
        if (!take_each) return;
        taken.insert(taken.end(), e.out.begin(), e.out.end());
        ClearCaptureOutput(e);
    };
    auto bytes = [&](int64_t t, std::vector<uint8_t> b) {
        EncodeBytes(e, t, b.data(), b.size());
        items.push_back({CaptureRecordKind::kBytes, t, b, LineEvent::kOpened});
        take();
    };
    auto event = [&](int64_t t, LineEvent ev) {
        EncodeEvent(e, t, ev);
        items.push_back({CaptureRecordKind::kEvent, t, {}, ev});
        take();
    };
    auto clock = [&](int64_t t, int64_t wall, int32_t offset) {
        EncodeClock(e, t, wall, offset);
        items.push_back({CaptureRecordKind::kClock, t, {}, LineEvent::kOpened, wall, offset});
        take();
    };
    auto sync = [&](int64_t t) {
        EncodeCheckpoint(e, t);
        items.push_back({CaptureRecordKind::kCheckpoint, t, {}, LineEvent::kOpened});
        take();
    };
    take();
    event(0, LineEvent::kOpened);
    bytes(1042, {0x22});
    bytes(2083, {0x00});  // a zero data byte: must never be confused with a zero-filled tail
    bytes(3125, {0x00});
    bytes(4166, {0xDD});
    sync(5000);
    bytes(30000, {0x22, 0x93, 0xDC, 0x6E, 0x22, 0x93, 0xDC, 0x6E, 0x22, 0x93});
    clock(500000, 1798200000000000, 3600);  // set by the network, a few days on
    event(600000, LineEvent::kLost);
    sync(1000000);
    event(4000000, LineEvent::kReopened);
    clock(4000500, 1798200003500000, -16200);  // and the zone chosen: UTC-04:30
    bytes(4001042, {0x22, 0x00, 0x00});
    sync(4500000);
    bytes(4501000, {0xFF});
    event(4502000, LineEvent::kEnded);
    sync(4502000);
    if (want) *want = items;
    taken.insert(taken.end(), e.out.begin(), e.out.end());
    return taken;
}

TEST(CaptureCodecTest, WhatIsWrittenReadsBack) {
    std::vector<Item> want;
    const std::vector<uint8_t> file = SmallCapture(&want);
    const Opened o = Read(file);
    ASSERT_TRUE(o.ok) << o.error;
    EXPECT_EQ(o.view.warning, "");
    EXPECT_TRUE(o.view.ended);
    EXPECT_EQ(o.view.records_end, file.size());
    EXPECT_EQ(o.view.end_time_us, 4502000);
    EXPECT_EQ(o.items, want);
    EXPECT_EQ(o.view.last_clock.at_us, 4000500);
    EXPECT_EQ(o.view.last_clock.wall_unix_us, 1798200003500000);
    EXPECT_EQ(o.view.last_clock.utc_offset_s, -16200);
    const CaptureHeader h = SomeHeader();
    const CaptureHeader& g = o.view.header;
    EXPECT_EQ(g.version, kCaptureVersion);
    EXPECT_EQ(g.start_unix_us, h.start_unix_us);
    EXPECT_EQ(g.utc_offset_s, h.utc_offset_s);
    EXPECT_EQ(g.baud, 9600u);
    EXPECT_EQ(g.data_bits, 8);
    EXPECT_EQ(g.parity, 'N');
    EXPECT_EQ(g.stop_bits, 1);
    EXPECT_EQ(g.device, h.device);
    EXPECT_EQ(g.program_version, h.program_version);
}

// The checkpoints' checksums cover the records whenever the writer empties the buffer.
TEST(CaptureCodecTest, TakingTheBytesOutBetweenRecordsChangesNothing) {
    EXPECT_EQ(SmallCapture(nullptr, true), SmallCapture());
}

// The edges of the record forms: short and long deltas and lengths, huge gaps, a time given
// out of order, a chunk longer than one record holds.
TEST(CaptureCodecTest, EveryDeltaAndLengthRoundTrips) {
    struct Case {
        int64_t time_us;
        size_t n;
        int64_t want_time_us;
    };
    const Case cases[] = {
        {0, 1, 0},
        {4095, 8, 4095},                                                  // the largest short record
        {8191, 1, 8191},                                                  // delta 4096: the long form
        {8191, 9, 8191},                                                  // delta 0, nine bytes: the long form
        {100, 2, 8191},                                                   // earlier than the last: held at the last
        {8191 + 86400000000LL * 365, 3, 8191 + 86400000000LL * 365},      // a year of silence
        {8191 + 86400000000LL * 365, 70000, 8191 + 86400000000LL * 365},  // more than one record holds
    };
    CaptureEncoder e;
    StartCaptureEncoder(e, SomeHeader());
    std::vector<uint8_t> all;
    std::vector<int64_t> times;
    for (const Case& c : cases) {
        std::vector<uint8_t> b(c.n);
        for (size_t i = 0; i < c.n; ++i) b[i] = static_cast<uint8_t>(all.size() + i);
        EncodeBytes(e, c.time_us, b.data(), b.size());
        all.insert(all.end(), b.begin(), b.end());
        times.insert(times.end(), c.n, c.want_time_us);
    }
    EncodeCheckpoint(e, 0);
    const Opened o = Read(e.out);
    ASSERT_TRUE(o.ok) << o.error;
    EXPECT_EQ(o.view.warning, "");
    std::vector<uint8_t> got;
    std::vector<int64_t> got_times;
    for (const Item& i : o.items) {
        if (i.kind != CaptureRecordKind::kBytes) continue;
        got.insert(got.end(), i.bytes.begin(), i.bytes.end());
        got_times.insert(got_times.end(), i.bytes.size(), i.time_us);
    }
    EXPECT_EQ(got, all);
    EXPECT_EQ(got_times, times);
}

// The worst case of a real adapter: one read, one record, per byte; and a sync every second.
TEST(CaptureCodecTest, AnHourOfByteAtATimeDataStaysWithinTenMegabytes) {
    struct Case {
        const char* what;
        size_t chunk;      // bytes a read gives
        size_t max_bytes;  // for the hour
    };
    const Case cases[] = {
        {"byte at a time", 1, 10400000},
        {"24-byte reads", 24, 4300000},
    };
    for (const Case& c : cases) {
        CaptureEncoder e;
        StartCaptureEncoder(e, SomeHeader());
        size_t size = e.out.size();
        const uint8_t frame[] = {0x22, 0x93, 0xDC, 0x6E};
        uint8_t chunk[64];
        uint64_t byte = 0;
        for (int s = 0; s < 3600; ++s) {
            for (int k = 0; k < 960; k += static_cast<int>(c.chunk)) {
                for (size_t i = 0; i < c.chunk; ++i) chunk[i] = frame[(byte + i) % 4];
                byte += c.chunk;
                EncodeBytes(e, static_cast<int64_t>(byte * 1000000 / 960), chunk, c.chunk);
            }
            EncodeCheckpoint(e, (s + 1) * 1000000LL);
            size += e.out.size();
            ClearCaptureOutput(e);
        }
        EXPECT_LE(size, c.max_bytes) << c.what;
        std::printf("[ capture ] an hour, %s: %zu bytes\n", c.what, size);
    }
}

// Cut anywhere: either the header is cut (a clear error) or the reader returns a prefix of the
// records, all of them up to the last whole checkpoint, with a warning when anything was left out.
TEST(CaptureCodecTest, ACutAnywhereGivesAPrefixNeverAMisread) {
    std::vector<Item> want;
    const std::vector<uint8_t> file = SmallCapture(&want);
    const Opened whole = Read(file);
    for (size_t cut = 0; cut <= file.size(); ++cut) {
        for (const bool zero_fill : {false, true}) {
            std::vector<uint8_t> part(file.begin(), file.begin() + static_cast<long>(cut));
            if (zero_fill) part.resize(cut + 4096, 0);  // a tail the disk never got
            const Opened o = Read(part);
            if (cut < whole.view.header_length) {
                EXPECT_FALSE(o.ok) << cut;
                continue;
            }
            ASSERT_TRUE(o.ok) << cut << ": " << o.error;
            ASSERT_LE(o.items.size(), want.size()) << cut;
            for (size_t i = 0; i < o.items.size(); ++i)
                ASSERT_EQ(o.items[i], want[i]) << "cut " << cut << " record " << i;
            size_t whole_records_in_cut = 0, checkpoints_in_cut = 0, checkpoints_read = 0;
            for (size_t i = 0; i < want.size() && whole.ends[i] <= cut; ++i) {
                ++whole_records_in_cut;
                checkpoints_in_cut += want[i].kind == CaptureRecordKind::kCheckpoint;
            }
            for (const Item& i : o.items) checkpoints_read += i.kind == CaptureRecordKind::kCheckpoint;
            EXPECT_EQ(checkpoints_read, checkpoints_in_cut) << "cut " << cut;
            // A cut between two records leaves a shorter whole file: nothing to warn of, nothing lost.
            EXPECT_EQ(o.view.warning.empty(), o.view.records_end == part.size()) << cut << ": " << o.view.warning;
            if (zero_fill) {
                EXPECT_NE(o.view.warning, "") << cut;
            }
            // Every whole record is kept, but for unchecked ones in a run of zeros at the very end.
            if (!zero_fill && part.back() != 0) {
                EXPECT_EQ(o.items.size(), whole_records_in_cut) << "cut " << cut;
            }
            EXPECT_EQ(o.view.ended, o.items.size() >= want.size() - 1) << cut;
            CaptureClock last{0, SomeHeader().start_unix_us, SomeHeader().utc_offset_s};
            for (const Item& i : o.items)
                if (i.kind == CaptureRecordKind::kClock) last = {i.time_us, i.wall_unix_us, i.utc_offset_s};
            EXPECT_EQ(o.view.last_clock.at_us, last.at_us) << "cut " << cut;
            EXPECT_EQ(o.view.last_clock.wall_unix_us, last.wall_unix_us) << "cut " << cut;
        }
    }
}

// A clock record is version 2's: in a version-1 file, or with a reading no calendar can
// print, it is no valid record, and what follows it is left out.
TEST(CaptureCodecTest, AClockRecordIsReadOnlyWhereItCanBeValid) {
    auto capture = [](uint16_t version, int64_t wall, int32_t offset) {
        CaptureEncoder e;
        StartCaptureEncoder(e, SomeHeader());
        e.out[8] = static_cast<uint8_t>(version);
        const size_t length = e.out.size();
        const uint32_t crc = Crc32Update(0, e.out.data(), length - 4);
        for (int i = 0; i < 4; ++i) e.out[length - 4 + i] = static_cast<uint8_t>(crc >> (8 * i));
        const uint8_t frame[] = {0x22, 0x93, 0xDC, 0x6E};
        EncodeBytes(e, 1000, frame, 4);
        EncodeCheckpoint(e, 2000);
        const size_t good = e.out.size();
        EncodeClock(e, 3000, wall, offset);
        EncodeBytes(e, 4000, frame, 4);
        return std::make_pair(e.out, good);
    };
    const struct {
        const char* what;
        uint16_t version;
        int64_t wall;
        int32_t offset;
        bool valid;
    } cases[] = {
        {"version 2", 2, 1798200000000000, 19800, true},
        {"version 1", 1, 1798200000000000, 19800, false},
        {"after the year 9999", 2, kCaptureMaxStartUs + 1, 0, false},
        {"before the year 1", 2, kCaptureMinStartUs - 1, 0, false},
        {"an offset of more than a day", 2, 1798200000000000, 86401, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto [file, good] = capture(c.version, c.wall, c.offset);
        const Opened o = Read(file);
        ASSERT_TRUE(o.ok) << o.error;
        EXPECT_EQ(o.view.records_end, c.valid ? file.size() : good);
        EXPECT_EQ(o.view.warning.find("not a valid record") != std::string::npos, !c.valid) << o.view.warning;
        EXPECT_EQ(o.view.last_clock.wall_unix_us, c.valid ? c.wall : SomeHeader().start_unix_us);
        EXPECT_EQ(o.view.last_clock.at_us, c.valid ? 3000 : 0);
    }
}

// Damage after the last checkpoint is left out with a warning; damage covered by a checkpoint
// leaves out everything from the checkpoint before it.
TEST(CaptureCodecTest, DamageIsLeftOutWithAWarning) {
    std::vector<Item> want;
    const std::vector<uint8_t> file = SmallCapture(&want);
    const Opened whole = Read(file);
    size_t first_checkpoint_end = 0;
    for (size_t i = 0; i < want.size() && first_checkpoint_end == 0; ++i) {
        if (want[i].kind == CaptureRecordKind::kCheckpoint) first_checkpoint_end = whole.ends[i];
    }
    struct Case {
        const char* what;
        std::vector<uint8_t> file;
        size_t records_end;
        const char* warning;  // a part of it
    };
    std::vector<uint8_t> flipped = file;
    flipped[first_checkpoint_end + 3] ^= 0x01;  // a data byte in the second stretch
    std::vector<uint8_t> garbage = file;
    garbage.insert(garbage.end(), {0x7F, 0x12, 0x34});
    std::vector<uint8_t> stray = file;
    stray.insert(stray.end(), {0x81, 0x00, 0xAA});  // a whole record after the end: not the recording's
    const Case cases[] = {
        {"a flipped bit", flipped, first_checkpoint_end, "checkpoint does not match"},
        {"garbage at the end", garbage, file.size(), "not a valid record"},
        {"one more whole record", stray, file.size(), "the recording ended before them"},
    };
    for (const Case& c : cases) {
        const Opened o = Read(c.file);
        ASSERT_TRUE(o.ok) << c.what << ": " << o.error;
        EXPECT_EQ(o.view.records_end, c.records_end) << c.what;
        if (*c.warning == '\0') {
            EXPECT_EQ(o.view.warning, "") << c.what;
        } else {
            EXPECT_NE(o.view.warning.find(c.warning), std::string::npos) << c.what << ": " << o.view.warning;
            EXPECT_NE(o.view.warning.find("from offset " + std::to_string(c.records_end)), std::string::npos)
                << o.view.warning;
        }
    }
}

// The checksum zlib and PNG use, so that other tools can check a capture too.
TEST(CaptureCodecTest, TheChecksumIsZlibsCrc32) {
    const uint8_t check[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
    EXPECT_EQ(Crc32Update(0, check, sizeof check), 0xCBF43926u);
    EXPECT_EQ(Crc32Update(Crc32Update(0, check, 5), check + 5, 4), 0xCBF43926u);
}

TEST(CaptureCodecTest, OtherFilesAreRefusedWithAReason) {
    const std::vector<uint8_t> good = SmallCapture();
    auto with = [&](size_t at, uint8_t value) {
        std::vector<uint8_t> f = good;
        f[at] = value;
        return f;
    };
    struct Case {
        const char* what;
        std::vector<uint8_t> file;
        const char* error;
    };
    const std::string text = "22 93 dc 6e\n";
    const Case cases[] = {
        {"empty", {}, "empty file, not a capture"},
        {"text", std::vector<uint8_t>(text.begin(), text.end()), "not a capture file"},
        {"png", {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13}, "not a capture file"},
        {"raw frames", {0x22, 0x93, 0xDC, 0x6E}, "not a capture file"},
        {"magic only", std::vector<uint8_t>(good.begin(), good.begin() + 8), "capture cut short inside its header"},
        {"version 3", with(8, 3), "capture format version 3 is not known (this program reads versions 1 and 2)"},
        {"version 0", with(8, 0), "capture format version 0 is not known (this program reads versions 1 and 2)"},
        {"damaged header", with(20, good[20] ^ 0x40), "capture header is damaged (its checksum does not match)"},
        {"header longer than the file", with(12, 0x7F), "capture cut short inside its header"},
    };
    for (const Case& c : cases) {
        CaptureView v;
        std::string error;
        EXPECT_FALSE(OpenCapture(c.file.data(), c.file.size(), v, error)) << c.what;
        EXPECT_EQ(error, c.error) << c.what;
        EXPECT_EQ(IsCapture(c.file.data(), c.file.size()), c.file.size() >= 8 && c.file[1] == 'U') << c.what;
    }
}

// The header's texts hold 4096 bytes each at most: a longer one is damage, said before whether
// it fits in the header, and the device path is judged before the version text.
TEST(CaptureCodecTest, AHeaderTextOfMoreThan4096BytesIsDamage) {
    // A header made around the two texts, the device path's length field claiming `claimed`.
    auto file = [](const std::string& device, const std::string& version, size_t claimed) {
        CaptureEncoder e;
        StartCaptureEncoder(e, SomeHeader());
        std::vector<uint8_t> f(e.out.begin(), e.out.begin() + 33);
        auto text = [&f](const std::string& t, size_t n) {
            f.push_back(static_cast<uint8_t>(n));
            f.push_back(static_cast<uint8_t>(n >> 8));
            f.insert(f.end(), t.begin(), t.end());
        };
        text(device, claimed);
        text(version, version.size());
        const size_t length = f.size() + 4;
        for (int i = 0; i < 4; ++i) f[10 + i] = static_cast<uint8_t>(length >> (8 * i));
        const uint32_t crc = Crc32Update(0, f.data(), f.size());
        for (int i = 0; i < 4; ++i) f.push_back(static_cast<uint8_t>(crc >> (8 * i)));
        return f;
    };
    const std::string most(4096, 'd'), more(4097, 'd');
    const struct {
        const char* what;
        std::vector<uint8_t> file;
        const char* error;  // "" when read
    } cases[] = {
        {"both of 4096 bytes", file(most, most, most.size()), ""},
        {"a device path of 4097", file(more, "uego-log 1.1.0", more.size()),
         "capture header is damaged (its device path is longer than 4096 bytes)"},
        {"a version text of 4097", file("/dev/ttyUSB0", more, 12),
         "capture header is damaged (its version text is longer than 4096 bytes)"},
        {"both of 4097", file(more, more, more.size()),
         "capture header is damaged (its device path is longer than 4096 bytes)"},
        {"a length of 5000 that does not fit either", file("/dev/ttyUSB0", "uego-log 1.1.0", 5000),
         "capture header is damaged (its device path is longer than 4096 bytes)"},
        {"a length of 40 that does not fit", file("/dev/ttyUSB0", "uego-log 1.1.0", 40),
         "capture header is damaged (its texts do not fit)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CaptureView v;
        std::string error;
        EXPECT_EQ(OpenCapture(c.file.data(), c.file.size(), v, error), *c.error == '\0');
        EXPECT_EQ(error, c.error);
        if (*c.error == '\0') {
            EXPECT_EQ(v.header.device, most);
        }
    }
}

}  // namespace
