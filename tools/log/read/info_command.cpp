// uego-log info: a capture at a glance, for a person (aligned lines) or a script (--json);
// several, each so and then their total.
#include <getopt.h>

#include <cinttypes>
#include <cstdio>
#include <string>
#include <vector>

#include "console/printable_text.h"
#include "link/frame_receiver.h"
#include "log/common/commands.h"
#include "log/common/json_text.h"
#include "log/common/options.h"
#include "log/read/reader_common.h"
#include "log/read/reading_texts.h"
#include "measure/number_text.h"

namespace {

// Sums up each capture in a Summary of fixed size while it is walked, and prints the sums as
// aligned lines or as JSON. For each name InfoCommand calls ReadSummary, whose walk feeds the
// three counting callbacks, then adds the result to the Total and appends its text to the job.
// Writing happens once, after the last capture. A capture that cannot be read is counted and
// passed over, and turns the exit code into a failure at the end. Air-fuel ratios stay whole
// tenths until they are printed, so sums over many readings collect no rounding error.
constexpr const char* kName = "info";

void PrintHelp() {
    std::printf(
        "Usage: uego-log info CAPTURE... [--json]\n"
        "Says when and where the capture was made, how long it runs, what the line carried (bytes,\n"
        "frames accepted, refused and cut short, garbage bytes), how long the display was offline or the sensor\n"
        "warming up, and the lowest, mean and highest air-fuel ratio the display showed.\n"
        "Of several captures, each one's lines under its name, then their total: the captures, the\n"
        "whole duration, frames, offline time and air-fuel ratios over all. A capture that cannot be\n"
        "read is said on stderr, the others are still shown, and the exit code is 1.\n\n"
        "  -j, --json   the same as one JSON object, for scripts; of several captures, an object\n"
        "               with the array \"captures\" (each object with its \"file\") and the \"total\"\n"
        "  -h, --help   this text\n");
}

// afr_low and afr_high mean something only when mixture_frames is above 0; until then their 0
// stands for no reading.
struct Summary {
    int64_t accepted = 0, refused = 0, cut = 0, garbage = 0;
    int64_t offline_spans = 0, offline_us = 0, warmup_us = 0;
    int64_t mixture_frames = 0, afr_sum = 0;  // air-fuel readouts, in tenths
    int afr_low = 0, afr_high = 0;
};

// Returns true for every row, as counting cannot fail, so the walk is never stopped from here.
bool CountRow(void* context, const DecodedRow& row) {
    Summary& s = *static_cast<Summary*>(context);
    switch (row.status) {
        case RowStatus::kOk: ++s.accepted; break;
        case RowStatus::kRefused: ++s.refused; break;
        case RowStatus::kCut: ++s.cut; break;
        case RowStatus::kGarbage: ++s.garbage; break;
        case RowStatus::kEvent: break;
    }
    // Only accepted frames with a real reading go on to the ratios. The warm-up marker is not a
    // mixture and would distort the lowest, mean and highest.
    if (row.status != RowStatus::kOk || row.bytes[1] == kWarmupAfr) return true;
    const int afr = ReadingTexts().afr_tenths[row.bytes[1]];
    // The first reading sets both ends. Without the test for 0 frames the starting value 0 would
    // stay the lowest for good.
    if (s.mixture_frames == 0 || afr < s.afr_low) s.afr_low = afr;
    if (s.mixture_frames == 0 || afr > s.afr_high) s.afr_high = afr;
    s.afr_sum += afr;
    ++s.mixture_frames;
    return true;
}

// A span begins only once the display's read has timed out, so the sum is shorter than the
// silences on the line by one kFrameGapUs for each span.
void CountOffline(void* context, const TimeSpan& span) {
    Summary& s = *static_cast<Summary*>(context);
    ++s.offline_spans;
    s.offline_us += span.to_us - span.from_us;
}

void CountWarmup(void* context, const TimeSpan& span) {
    static_cast<Summary*>(context)->warmup_us += span.to_us - span.from_us;
}

// 147 gives 14 and 7, so "14.7". The value must not be negative, or the remainder would bring a
// second minus sign.
std::string Tenths(int tenths) { return IntToText(tenths / 10) + "." + IntToText(tenths % 10); }

// The mean of the tenths to the nearest hundredth, an exact half upward, in whole numbers: a
// double's nearest value to 14.725 lies below it and 14.125's does not.
std::string MeanText(const Summary& s) {
    // The mean in hundredths is 10 * sum / n; doubling both parts and adding n rounds it to the
    // nearest. Readings of 147, 147, 147 and 148 sum to 589, and (11780 + 4) / 8 gives 1473, so
    // 14.725 becomes "14.73". There has to be at least one reading, or this divides by zero; the
    // callers test that first.
    const int64_t hundredths = (20 * s.afr_sum + s.mixture_frames) / (2 * s.mixture_frames);
    // A rest below 10 needs its leading zero: 1405 is "14.05", not "14.5".
    const int64_t rest = hundredths % 100;
    return std::to_string(hundredths / 100) + (rest < 10 ? ".0" : ".") + std::to_string(rest);
}

std::string AirFuelText(const Summary& s) {
    if (s.mixture_frames == 0) return "no reading";
    return Tenths(s.afr_low) + " lowest, " + MeanText(s) + " mean, " + Tenths(s.afr_high) + " highest";
}

std::string FramesText(const Summary& s) {
    return std::to_string(s.accepted) + " accepted, " + std::to_string(s.refused) + " refused, " +
           std::to_string(s.cut) + " cut short";
}

// 1:02:03.456 or 2:03.456: how a person says how long something ran.
std::string Clock(int64_t us) {
    // Rounded before it is split into parts, so that a carry reaches the minutes: 59999600 us
    // becomes 60000 ms and reads "1:00.000", not "0:60.000".
    const int64_t ms = (us + 500) / 1000;
    char text[40];
    // From one hour on the minutes are taken modulo 60 and padded to two digits. Below that they
    // are under 60 already and stand without padding.
    if (ms >= 3600000) {
        std::snprintf(text, sizeof text, "%" PRId64 ":%02d:%02d.%03d", ms / 3600000, static_cast<int>(ms / 60000 % 60),
                      static_cast<int>(ms / 1000 % 60), static_cast<int>(ms % 1000));
    } else {
        std::snprintf(text, sizeof text, "%d:%02d.%03d", static_cast<int>(ms / 60000), static_cast<int>(ms / 1000 % 60),
                      static_cast<int>(ms % 1000));
    }
    return text;
}

std::string OfflineText(const Summary& s) {
    return std::to_string(s.offline_spans) + (s.offline_spans == 1 ? " span, " : " spans, ") + Clock(s.offline_us);
}

// 9600 baud with 8 data bits, parity N and 1 stop bit reads "9600 8N1".
std::string LineSettings(const CaptureHeader& h) {
    return IntToText(static_cast<int32_t>(h.baud)) + " " + IntToText(h.data_bits) + h.parity + IntToText(h.stop_bits);
}

// The start on a clock that may place it outside the years ISO 8601 writes with four digits.
std::string StartText(const CaptureClock& clock) {
    // An empty text means the clock puts the start outside the years that can be written; a person
    // gets that said in words, a script gets null from StartJson.
    const std::string text = WallClockText(clock, 0);
    return text.empty() ? "not in the years 1 to 9999 on this clock" : text;
}

std::string StartJson(const CaptureClock& clock) {
    const std::string text = WallClockText(clock, 0);
    return text.empty() ? "null" : JsonString(text);
}

// The labels are all padded to 11 characters so that the values line up. TotalText and the
// capture's name line in InfoCommand keep the same width.
std::string TextBlock(const DecodedInput& d, const Summary& s) {
    const CaptureHeader& h = d.view.header;
    std::string text;
    auto line = [&](const char* label, const std::string& value) { text += std::string(label) + value + "\n"; };
    line("start      ", StartText(d.view.last_clock));
    // A clock set while recording: every time is on the clock as last set, the start too.
    if (ClockWasSet(d.view))
        line("clock      ", "set while recording; the start as the clock then read: " + StartText(HeaderClock(h)));
    line("device     ", PrintableText(h.device) + " (" + LineSettings(h) + ")");
    // A header may name no program version.
    line("recorder   ", h.program_version.empty() ? "unknown" : PrintableText(h.program_version));
    // The duration reaches to the end of the last record, so it also holds for a recording that
    // did not end normally, which is marked as cut short.
    line("duration   ", Clock(d.view.end_time_us) + (d.view.ended ? "" : " (cut short)"));
    line("bytes      ", std::to_string(d.byte_count));
    line("frames     ", FramesText(s));
    line("garbage    ", std::to_string(s.garbage) + " bytes");
    line("offline    ", OfflineText(s));
    line("warming up ", Clock(s.warmup_us));
    line("air-fuel   ", AirFuelText(s));
    return text;
}

// One capture's object; with its file's name when it is one of several.
std::string JsonObject(const DecodedInput& d, const Summary& s, const std::string& file) {
    const CaptureHeader& h = d.view.header;
    std::string j = "{";
    // Values go in as they are, so a caller passes finished JSON: a number, true, false, null or a
    // text already through JsonString. The opening brace is the first character, so a length above
    // 1 means a field is there and a comma is due.
    auto field = [&](const char* name, const std::string& value) {
        if (j.size() > 1) j += ", ";
        j += std::string("\"") + name + "\": " + value;
    };
    auto seconds = [](int64_t us) { return TimeText(us); };
    if (!file.empty()) field("file", JsonString(file));
    const CaptureClock& placed = d.view.last_clock;
    field("start", StartJson(placed));
    // The wall time of the capture's start on the clock as last set: a clock set 5 s into the
    // drive gives a start 5 s before that setting.
    field("start_unix_us", std::to_string(placed.wall_unix_us - placed.at_us));
    field("utc_offset_s", std::to_string(placed.utc_offset_s));
    // The recorded_ fields are there only when the clock was set while recording, so a script has
    // to test for them.
    if (ClockWasSet(d.view)) {
        field("recorded_start", StartJson(HeaderClock(h)));
        field("recorded_start_unix_us", std::to_string(h.start_unix_us));
    }
    field("device", JsonString(h.device));
    field("line", JsonString(LineSettings(h)));
    field("recorder", JsonString(h.program_version));
    field("duration_s", seconds(d.view.end_time_us));
    field("ended", d.view.ended ? "true" : "false");
    field("bytes", std::to_string(d.byte_count));
    field("frames_accepted", std::to_string(s.accepted));
    field("frames_refused", std::to_string(s.refused));
    field("frames_cut", std::to_string(s.cut));
    field("garbage_bytes", std::to_string(s.garbage));
    field("offline_spans", std::to_string(s.offline_spans));
    field("offline_s", seconds(s.offline_us));
    field("warmup_s", seconds(s.warmup_us));
    // null rather than 0.0, so that no script takes a missing reading for a very rich mixture.
    field("afr_lowest", s.mixture_frames > 0 ? Tenths(s.afr_low) : "null");
    field("afr_mean", s.mixture_frames > 0 ? MeanText(s) : "null");
    field("afr_highest", s.mixture_frames > 0 ? Tenths(s.afr_high) : "null");
    return j + "}";
}

// What several captures add up to; the air-fuel ratios over every reading of all.
struct Total {
    // captures counts those read to the end, unread those that failed; their sum is the number of
    // names given.
    int64_t captures = 0, unread = 0, duration_us = 0;
    Summary sum;
};

// Called only for a capture that was read whole, so the partial counts of a failed one never reach
// the total.
void AddUp(Total& t, const DecodedInput& d, const Summary& s) {
    ++t.captures;
    t.duration_us += d.view.end_time_us;
    Summary& a = t.sum;
    // A capture without readings has 0 as its lowest and highest, and that 0 would pull the
    // total's lowest down.
    if (s.mixture_frames > 0) {
        if (a.mixture_frames == 0 || s.afr_low < a.afr_low) a.afr_low = s.afr_low;
        if (a.mixture_frames == 0 || s.afr_high > a.afr_high) a.afr_high = s.afr_high;
    }
    a.accepted += s.accepted;
    a.refused += s.refused;
    a.cut += s.cut;
    a.garbage += s.garbage;
    a.offline_spans += s.offline_spans;
    a.offline_us += s.offline_us;
    a.warmup_us += s.warmup_us;
    // Has to stay below the comparisons above, which take a count of 0 to mean that no earlier
    // capture had a reading.
    a.mixture_frames += s.mixture_frames;
    // Sums and counts are added rather than means, so each reading weighs the same: 10 readings of
    // 14.0 and 30 of 15.0 give 5900 / 40 tenths, 14.75, where the mean of the two means would be
    // 14.50.
    a.afr_sum += s.afr_sum;
}

// With three read and one failed this is "3 of 4 read"; with none failed just the number.
std::string CapturesText(const Total& t) {
    const std::string read = std::to_string(t.captures);
    return t.unread == 0 ? read : read + " of " + std::to_string(t.captures + t.unread) + " read";
}

std::string TotalText(const Total& t) {
    return "total\ncaptures   " + CapturesText(t) + "\nduration   " + Clock(t.duration_us) + "\nframes     " +
           FramesText(t.sum) + "\noffline    " + OfflineText(t.sum) + "\nair-fuel   " + AirFuelText(t.sum) + "\n";
}

// "unreadable" is written even when it is 0, and the three ratios are null together when no
// capture had a reading.
std::string TotalJson(const Total& t) {
    const Summary& s = t.sum;
    const bool any = s.mixture_frames > 0;
    return "{\"captures\": " + std::to_string(t.captures) + ", \"unreadable\": " + std::to_string(t.unread) +
           ", \"duration_s\": " + TimeText(t.duration_us) + ", \"frames_accepted\": " + std::to_string(s.accepted) +
           ", \"frames_refused\": " + std::to_string(s.refused) + ", \"frames_cut\": " + std::to_string(s.cut) +
           ", \"offline_spans\": " + std::to_string(s.offline_spans) + ", \"offline_s\": " + TimeText(s.offline_us) +
           ", \"afr_lowest\": " + (any ? Tenths(s.afr_low) : "null") +
           ", \"afr_mean\": " + (any ? MeanText(s) : "null") +
           ", \"afr_highest\": " + (any ? Tenths(s.afr_high) : "null") + "}";
}

// What info prints, made whole before anything is written.
struct InfoJob {
    std::string text;
};

// fwrite may only fill the C library's buffer, so the text counts as written once fflush has
// succeeded too.
Written WriteJob(FILE* out, void* context) {
    const std::string& text = static_cast<const InfoJob*>(context)->text;
    return std::fwrite(text.data(), 1, text.size(), out) == text.size() && std::fflush(out) == 0 ? Written::kOk
                                                                                                 : Written::kFailed;
}

// One capture read and summed up; false after its reader said why it could not be.
bool ReadSummary(const std::string& path, DecodedInput& capture, Summary& summary) {
    if (!OpenReader(path, capture)) return false;
    FrameSink sink;
    sink.context = &summary;
    sink.row = CountRow;
    sink.offline = CountOffline;
    sink.warmup = CountWarmup;
    return WalkCapture(path, capture, sink);
}

}  // namespace

int InfoCommand(int argc, char** argv) {
    static const option kOptions[] = {
        {"json", no_argument, nullptr, 'j'},
        {"help", no_argument, nullptr, 'h'},
        {nullptr, 0, nullptr, 0},
    };
    bool json = false;
    StartOptions();
    int c;
    while ((c = NextOption(argc, argv, ":jh", kOptions)) != -1) {
        switch (c) {
            case 'j': json = true; break;
            case 'h': PrintHelp(); return kExitOk;
            default: return OptionProblem(kName, c, argv);
        }
    }
    if (optind >= argc) return UsageError(kName, "a capture file is needed");
    // All names are checked before the first capture is read, so a usage error comes before any
    // work.
    for (int i = optind; i < argc; ++i) {
        if (argv[i][0] == '\0') return UsageError(kName, "a capture file is needed");  // "" is no capture
    }
    // Counts the names given, not the captures read: of two names with one unreadable, the output
    // still has the form for several, total included.
    const bool several = argc - optind > 1;
    Total total;
    InfoJob job;
    for (int i = optind; i < argc; ++i) {
        // Each capture is summed up and let go before the next is read.
        DecodedInput capture;
        Summary summary;
        if (!ReadSummary(argv[i], capture, summary)) {
            ++total.unread;
            continue;
        }
        // Comes before the text is made, because total.captures == 1 below then marks the first
        // capture that could be read, wherever it stands in the list.
        AddUp(total, capture, summary);
        if (json) {
            // With three names and the first unreadable, the second opens the array, the third
            // follows after a comma, and the line after the loop closes it.
            job.text += (several ? (total.captures == 1 ? "{\"captures\": [\n" : ",\n") : "") +
                        JsonObject(capture, summary, several ? argv[i] : "");
        } else {
            if (several)
                job.text += (total.captures == 1 ? "" : "\n") + ("capture    " + PrintableText(argv[i])) + "\n";
            job.text += TextBlock(capture, summary);
        }
    }
    // Nothing goes to standard output in this case. It also makes sure that the array closed below
    // was opened.
    if (total.captures == 0) return kExitFailure;  // each said why
    if (several && json) job.text += "\n], \"total\": " + TotalJson(total) + "}";
    else if (several) job.text += "\n" + TotalText(total);
    if (json) job.text += "\n";
    // The empty name stands for standard output.
    const int written = WriteResult("", WriteJob, &job);
    // A failure to write keeps its own exit code; a good write still ends in kExitFailure when
    // some capture could not be read.
    return written != kExitOk || total.unread == 0 ? written : kExitFailure;
}
