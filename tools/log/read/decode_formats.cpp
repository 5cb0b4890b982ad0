// Writers of decoded captures: see decode_formats.h.
#include "log/read/decode_formats.h"

#include <cstdint>
#include <string>

#include "console/printable_text.h"
#include "link/frame_receiver.h"
#include "log/merge/mlg_layout.h"
#include "log/read/reading_texts.h"
#include "version.h"

namespace {

// Turns decoded rows into CSV, MSL or MLG, one row at a time, through the buffer in DecodeWriter.
// StartDecodeOutput has to come first, as it resets the counters, stores the header that the heads
// read and writes the head; DecodeRow then picks the rows the format takes, and FinishDecodeOutput
// pushes out what is still buffered. The raw bytes of a frame index the tables of ReadingTexts, so
// all three formats show the same readings. A warm-up frame carries a marker in place of the
// air-fuel byte, so this test comes before any use of that byte as a reading, and it means
// something only for an accepted frame. A failed write stays in w.out.ok, which each step returns.
bool Warming(const DecodedRow& row) { return row.bytes[1] == kWarmupAfr; }

// Writes the high half of each byte first: 0x3F gives 3, then 15, so "3F". A line event holds no
// bytes and gives an empty text. The separator is a space, so the bytes stay one CSV field.
std::string HexBytes(const DecodedRow& row) {
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    for (int i = 0; i < row.size; ++i) {
        if (i > 0) text += ' ';
        text += digits[row.bytes[i] >> 4];
        text += digits[row.bytes[i] & 15];
    }
    return text;
}

const CaptureClock& Placed(const DecodeWriter& w) { return w.placed != nullptr ? *w.placed : w.header_clock; }

// The information lines both viewer formats carry at their head.
std::string InfoLines(const CaptureHeader& h, const CaptureClock& placed) {
    return std::string("uego-log ") + kUegoVersion + ": UEGO sensor, " + PrintableText(h.device) +
           "\nCapture Date: " + WallClockText(placed, 0);
}

// Time in whole milliseconds, the rest in the display's own units (tenths, hundredths).
const std::vector<MlgDefinition> kViewerFields = {
    {kMlgU32, "Time", "s", 0.001f, 3}, {kMlgU08, "AFR", "AFR", 0.1f, 1}, {kMlgU08, "Lambda", "Lambda", 0.01f, 2},
    {kMlgU08, "Supply", "V", 0.1f, 1}, {kMlgU08, "Warmup", "", 1.0f, 0},
};

// Takes the writer as changeable because a time the clock cannot place is counted as well as left
// empty. Seconds since the start return early and are never counted.
std::string RowTime(DecodeWriter& w, int64_t time_us) {
    std::string text;
    switch (w.clock) {
        case DecodeClock::kStart: return TimeText(time_us);
        case DecodeClock::kWall: text = WallClockText(Placed(w), time_us); break;
        case DecodeClock::kUtc: text = WallClockText(Placed(w), time_us, true); break;
        case DecodeClock::kRecorded:
            text = WallClockText(w.recorded != nullptr ? *w.recorded : Placed(w), time_us);
            break;
    }
    if (text.empty()) ++w.timeless;
    return text;
}

// The columns have to match CsvRow: five, or seven with w.all.
void CsvHead(DecodeWriter& w) {
    PutOut(w.out, std::string(w.clock != DecodeClock::kStart ? "time" : "time_s") + ",afr,lambda,supply_v,warmup" +
                      (w.all ? ",status,bytes\n" : "\n"));
}

void CsvRow(DecodeWriter& w, const DecodedRow& row) {
    const FrameTexts& t = ReadingTexts();
    std::string line = RowTime(w, row.time_us);
    if (row.status == RowStatus::kOk) {
        const uint8_t afr = row.bytes[1];
        if (Warming(row)) {
            // Three commas in a row close the time and leave afr and lambda empty, so the supply
            // voltage stays in its own column.
            line += ",,," + t.supply[row.bytes[2]] + ",1";
        } else {
            line += "," + t.afr[afr] + "," + t.lambda[afr] + "," + t.supply[row.bytes[2]] + ",0";
        }
    } else {
        // What the display never shows has no numbers.
        line += ",,,,";
    }
    if (w.all) {
        line += ",";
        line += RowStatusName(row);
        line += "," + HexBytes(row);
    }
    line += '\n';
    PutOut(w.out, line);
}

void MslHead(DecodeWriter& w) {
    const std::string info = InfoLines(*w.header, Placed(w));
    size_t from = 0;
    // The last line has no newline after it, so end becomes the size and from one more than that,
    // which ends the loop. For "ab\ncd" from goes 0, 3, 6 against a size of 5.
    while (from <= info.size()) {
        size_t end = info.find('\n', from);
        if (end == std::string::npos) end = info.size();
        PutOut(w.out, "\"" + info.substr(from, end - from) + "\"\n");
        from = end + 1;
    }
    std::string names, units;
    for (const MlgDefinition& f : kViewerFields) {
        // The first field is known by its address, so f has to be a reference into kViewerFields;
        // a copy would put a tab before the first name too.
        const char* gap = &f == &kViewerFields.front() ? "" : "\t";
        names += gap + f.name;
        units += gap + f.units;
    }
    PutOut(w.out, names + "\n" + units + "\n");
}

// The columns follow the order of kViewerFields, from which MslHead took the names and units.
void MslRow(DecodeWriter& w, const DecodedRow& row) {
    const FrameTexts& t = ReadingTexts();
    const bool warming = Warming(row);
    PutOut(w.out, TimeText(row.time_us) + "\t" + (warming ? kNoAfrText : t.afr[row.bytes[1]]) + "\t" +
                      (warming ? kNoLambdaText : t.lambda[row.bytes[1]]) + "\t" + t.supply[row.bytes[2]] + "\t" +
                      (warming ? "1" : "0") + "\n");
}

void MlgHead(DecodeWriter& w) {
    const CaptureClock& placed = Placed(w);
    std::string head;
    // The clock read wall_unix_us at the capture's time at_us, so their difference is the wall
    // time of the capture's start. A clock set 10 s into the drive thus gives a start 10 s before
    // that setting.
    PutMlgHeader(head, (placed.wall_unix_us - placed.at_us) / 1000000, kViewerFields, InfoLines(*w.header, placed));
    PutOut(w.out, head);
}

void MlgRow(DecodeWriter& w, const DecodedRow& row) {
    const FrameTexts& t = ReadingTexts();
    const bool warming = Warming(row);
    // To the nearest millisecond: 1499 us gives 1 and 1500 us gives 2.
    const int64_t ms = (row.time_us + 500) / 1000;
    std::string values;
    // The widths and order here, 4 bytes and then four times 1, have to agree with kViewerFields,
    // which the header announces to the viewer.
    PutBe(values, static_cast<uint64_t>(ms), 4);
    PutBe(values, warming ? 0 : t.afr_tenths[row.bytes[1]], 1);
    PutBe(values, warming ? 0 : t.lambda_hundredths[row.bytes[1]], 1);
    PutBe(values, t.supply_tenths[row.bytes[2]], 1);
    PutBe(values, warming ? 1 : 0, 1);
    std::string record;
    // The 16-bit stamp starts again every 655.36 ms: 700000 us is 70000 units and is written as
    // 4464. The Time field carries the full time.
    PutRecord(record, w.counter++, static_cast<uint16_t>((row.time_us / 10) & 0xFFFF), values);  // in 10 us, wrapping
    PutOut(w.out, record);
}

}  // namespace

bool StartDecodeOutput(DecodeWriter& w, FILE* out, const CaptureHeader& header) {
    w.out.file = out;
    w.header = &header;
    // Set before the head is written, because Placed falls back on it when no placed clock was
    // given.
    w.header_clock = HeaderClock(header);
    w.out.buffer.clear();
    w.out.ok = true;
    w.counter = 0;
    w.timeless = 0;
    switch (w.format) {
        case LogFormat::kCsv: CsvHead(w); break;
        case LogFormat::kMsl: MslHead(w); break;
        case LogFormat::kMlg: MlgHead(w); break;
        case LogFormat::kGrid:
        case LogFormat::kJson:
        case LogFormat::kPng: break;  // not decode's: its --format refuses them
    }
    return w.out.ok;
}

bool DecodeRow(DecodeWriter& w, const DecodedRow& row) {
    // A row left out is no failure: the result is still w.out.ok, so false tells the walk to stop
    // only when writing failed.
    if (row.status != RowStatus::kOk && !(w.format == LogFormat::kCsv && w.all)) return w.out.ok;
    switch (w.format) {
        case LogFormat::kCsv: CsvRow(w, row); break;
        case LogFormat::kMsl: MslRow(w, row); break;
        case LogFormat::kMlg: MlgRow(w, row); break;
        case LogFormat::kGrid:
        case LogFormat::kJson:
        case LogFormat::kPng: break;
    }
    return w.out.ok;
}

bool FinishDecodeOutput(DecodeWriter& w) {
    FlushOut(w.out);
    // The C library may hold bytes back until fflush, so a full disk can show only here.
    return w.out.ok && std::fflush(w.out.file) == 0 && !std::ferror(w.out.file);
}
