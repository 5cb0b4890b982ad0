// Texts of the readings: see reading_texts.h.
#include "log/read/reading_texts.h"

#include <cinttypes>
#include <cstdio>
#include <ctime>

#include "measure/number_text.h"
#include "measure/reading.h"

namespace {

FrameTexts MakeTexts() {
    FrameTexts t;
    for (int b = 0; b < 256; ++b) {
        const uint8_t byte = static_cast<uint8_t>(b);
        // The readout draws its three digits with a point after the first (air-fuel: tens and
        // units, tenths; lambda: units, tenths and hundredths).
        const int tenths = ReadoutAfrTenths(byte);
        const int hundredths = LambdaHundredths(tenths);
        t.afr_tenths[b] = tenths;
        t.lambda_hundredths[b] = hundredths;
        t.afr[b] = IntToText(tenths / 10) + "." + IntToText(tenths % 10);
        t.lambda[b] = IntToText(hundredths / 100) + "." + IntToText(hundredths % 100 / 10) + IntToText(hundredths % 10);
        t.supply_tenths[b] = SupplyTenths(byte);
        t.supply[b] = FixedText(SupplyVolts(byte), 1);
    }
    return t;
}

// 0001-01-01T00:00:00.000 and 9999-12-31T23:59:59.999 in milliseconds since 1970.
constexpr int64_t kFirstLocalMs = -62135596800000;
constexpr int64_t kLastLocalMs = 253402300799999;

int64_t RoundedMs(int64_t time_us) { return (time_us + 500) / 1000; }

}  // namespace

const FrameTexts& ReadingTexts() {
    static const FrameTexts texts = MakeTexts();
    return texts;
}

std::string TimeText(int64_t time_us) {
    const int64_t ms = RoundedMs(time_us);
    char text[32];
    std::snprintf(text, sizeof text, "%" PRId64 ".%03" PRId64, ms / 1000, ms % 1000);
    return text;
}

std::string WallClockText(const CaptureClock& clock, int64_t time_us, bool utc) {
    // ISO 8601 gives an offset in whole minutes: the nearest one is shown (half a minute away
    // from zero), and the time is given in it, so the text always names the right moment. The
    // reader bounds the start, the offset and the time, so the sum cannot overflow.
    const int32_t offset_s = utc ? 0 : clock.utc_offset_s;
    const int32_t offset_min = (offset_s >= 0 ? offset_s + 30 : offset_s - 30) / 60;
    // Whole milliseconds first, then split; floor division keeps times before 1970 right.
    const int64_t local_us = clock.wall_unix_us + (time_us - clock.at_us) + int64_t{offset_min} * 60000000 + 500;
    const int64_t ms = local_us >= 0 ? local_us / 1000 : -((-local_us + 999) / 1000);
    // Four digits of year are all ISO 8601 has without an agreement: a time a late clock record
    // or an offset carries out of the years 1 to 9999 has no text rather than a false one.
    if (ms < kFirstLocalMs || ms > kLastLocalMs) return "";
    const int64_t seconds = ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
    const int64_t milli = ms - seconds * 1000;
    time_t t = static_cast<time_t>(seconds);
    struct tm civil {};
    gmtime_r(&t, &civil);
    const int32_t magnitude = offset_min < 0 ? -offset_min : offset_min;
    char text[64];
    const int n =
        std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03d", civil.tm_year + 1900, civil.tm_mon + 1,
                      civil.tm_mday, civil.tm_hour, civil.tm_min, civil.tm_sec, static_cast<int>(milli));
    if (utc) return std::string(text, static_cast<size_t>(n)) + "Z";
    std::snprintf(text + n, sizeof text - static_cast<size_t>(n), "%c%02d:%02d", offset_min < 0 ? '-' : '+',
                  magnitude / 60, magnitude % 60);
    return text;
}

CaptureClock HeaderClock(const CaptureHeader& header) { return {0, header.start_unix_us, header.utc_offset_s}; }

bool ClockWasSet(const CaptureView& v) {
    const CaptureClock start = HeaderClock(v.header);
    return v.last_clock.at_us != start.at_us || v.last_clock.wall_unix_us != start.wall_unix_us ||
           v.last_clock.utc_offset_s != start.utc_offset_s;
}
