// Simulated machine: see virtual_platform.h.
#include "platform/virtual/virtual_platform.h"

#include <algorithm>

#include "platform/pc_machine.h"

namespace {

// A burst's bytes live in one store shared by the whole line, so that scripting a run and
// resetting the machine allocate nothing once the store has grown to the size runs need.
struct Burst {
    int64_t start_ns;   // the first byte completes one byte time after this
    size_t begin, end;  // its bytes in the store
    int64_t ArrivalNs(size_t i) const { return start_ns + static_cast<int64_t>(i - begin + 1) * kVirtualByteNs; }
    int64_t EndNs() const { return ArrivalNs(end - 1); }
};

// The oldest byte neither taken nor dropped, kept at hand: every read of the line asks for it,
// and finding it again in its burst each time was a third of what a run of the receiver cost.
struct LineCursor {
    size_t next;         // its store index; the store's size once the line is used up
    size_t burst_end;    // the end of its burst (line[first_burst])
    int64_t arrival_ns;  // when it completes
};

struct TimedKey {
    int64_t at_ns;
    uint8_t character;
};

struct VirtualMachine {
    int64_t now_ns;
    int64_t limit_ns;
    bool limit_reached;

    std::vector<uint8_t> line_bytes;
    std::vector<Burst> line;  // from first_burst on: not yet used up, never empty
    size_t first_burst;       // line.size() once the line is used up
    LineCursor cursor;
    bool line_opened, dtr, rts;
    int64_t bytes_taken, bytes_discarded;
    void (*feed)(void* context, int64_t until_ns);  // nullptr: everything is scripted
    void* feed_context;
    int64_t fed_until_ns;

    std::vector<TimedKey> keys;  // in order of pressing
    size_t next_key;
    int64_t break_at_ns;  // -1: no break scripted

    int printer_fail_from, printer_fail_through, printer_lines;
    std::string printer_bytes;
    int bells;

    bool screen_fails, screen_open;
    int64_t screen_lost_at_ns;  // -1: never
    ScreenRaster* raster;

    int64_t snapshot_at_ns;  // -1: no picture wanted
    ScreenRaster* snapshot;
};

VirtualMachine vm;

// How far ahead of what is looked at the feeder is asked for, so it is not asked byte by byte.
constexpr int64_t kFeedAheadNs = 1000000000;

// Before the line is looked at for bytes due by until_ns: everything due by then is sent.
void FeedLineTo(int64_t until_ns) {
    if (vm.feed == nullptr || until_ns <= vm.fed_until_ns) return;
    vm.fed_until_ns = until_ns + kFeedAheadNs;
    vm.feed(vm.feed_context, vm.fed_until_ns);
}

int64_t MsToNs(double ms) { return static_cast<int64_t>(ms * 1e6 + (ms >= 0 ? 0.5 : -0.5)); }

uint32_t TickAt(int64_t ns) { return static_cast<uint32_t>(TicksAtNs(ns)); }

// The moment the program's 32-bit tick count next reads tick (or last did, when that is
// nearer): the count wraps after 2^32 ticks (7.5 years), the simulated time does not.
int64_t TickStartNearNowNs(uint32_t tick) {
    const int64_t now_ticks = TicksAtNs(vm.now_ns);
    return TickStartNs(now_ticks + static_cast<int32_t>(tick - static_cast<uint32_t>(now_ticks)));
}

// Every wait passes through here: the time limit turns into a break request.
void MoveTimeTo(int64_t ns) {
    // The raster as it stands when time reaches the moment: whatever is drawn after waits for it.
    if (vm.snapshot_at_ns >= 0 && ns >= vm.snapshot_at_ns && vm.raster != nullptr && vm.screen_open) {
        *vm.snapshot = *vm.raster;
        vm.snapshot_at_ns = -1;
    }
    if (ns > vm.now_ns) vm.now_ns = ns;
    if (vm.now_ns > vm.limit_ns) vm.limit_reached = true;
}

bool BreakPending() { return vm.limit_reached || (vm.break_at_ns >= 0 && vm.break_at_ns <= vm.now_ns); }

void ClearLine() {
    vm.line.clear();
    vm.line_bytes.clear();
    vm.first_burst = 0;
    vm.cursor = LineCursor{0, 0, 0};
}

// Points the cursor at the first byte of burst `index`, or marks the line used up.
void CursorToBurst(size_t index) {
    vm.first_burst = index;
    if (index == vm.line.size()) {
        vm.cursor.next = vm.cursor.burst_end = vm.line_bytes.size();
        return;
    }
    const Burst& burst = vm.line[index];
    vm.cursor = LineCursor{burst.begin, burst.end, burst.ArrivalNs(burst.begin)};
}

void CursorTo(size_t next) {
    if (next == vm.cursor.burst_end) {
        CursorToBurst(vm.first_burst + 1);
        return;
    }
    vm.cursor.next = next;
    vm.cursor.arrival_ns = vm.line[vm.first_burst].ArrivalNs(next);
}

// True when a byte is still to come (the cursor's); a used-up line is emptied on the way, as
// the reads of it find it so.
bool LineHasByte() {
    if (vm.first_burst < vm.line.size()) return true;
    if (!vm.line.empty()) ClearLine();
    return false;
}

// A line fed while it is being read never empties: once most of the store is used up, the
// rest moves to its front, so the store stays as large as the bytes still to come.
void CompactLine() {
    if (vm.first_burst < 64 || 2 * vm.first_burst < vm.line.size()) return;
    const size_t gone = vm.first_burst < vm.line.size() ? vm.line[vm.first_burst].begin : vm.line_bytes.size();
    vm.line.erase(vm.line.begin(), vm.line.begin() + static_cast<long>(vm.first_burst));
    vm.line_bytes.erase(vm.line_bytes.begin(), vm.line_bytes.begin() + static_cast<long>(gone));
    for (Burst& burst : vm.line) {
        burst.begin -= gone;
        burst.end -= gone;
    }
    vm.first_burst = 0;
    vm.cursor.next -= gone;
    vm.cursor.burst_end -= gone;
}

}  // namespace

void VirtualReset() {
    vm.now_ns = 0;
    vm.limit_ns = MsToNs(24.0 * 3600 * 1000);
    vm.limit_reached = false;
    ClearLine();
    vm.line_opened = vm.dtr = vm.rts = false;
    vm.bytes_taken = vm.bytes_discarded = 0;
    vm.feed = nullptr;
    vm.feed_context = nullptr;
    vm.fed_until_ns = -1;
    vm.keys.clear();
    vm.next_key = 0;
    vm.break_at_ns = -1;
    vm.printer_fail_from = vm.printer_fail_through = vm.printer_lines = 0;
    vm.printer_bytes.clear();
    vm.bells = 0;
    vm.screen_fails = vm.screen_open = false;
    vm.screen_lost_at_ns = -1;
    vm.raster = nullptr;
    vm.snapshot_at_ns = -1;
    vm.snapshot = nullptr;
}

int64_t VirtualNowNs() { return vm.now_ns; }
double VirtualNowMs() { return static_cast<double>(vm.now_ns) / 1e6; }

int64_t VirtualTickStartNs(uint32_t tick) { return TickStartNs(tick); }

void VirtualSnapshotAt(int64_t at_ns, ScreenRaster* into) {
    vm.snapshot_at_ns = into != nullptr ? std::max<int64_t>(at_ns, 0) : -1;
    vm.snapshot = into;
}

bool VirtualSnapshotTaken() { return vm.snapshot != nullptr && vm.snapshot_at_ns < 0; }

void VirtualSetTimeLimitMs(double limit_ms) { vm.limit_ns = MsToNs(limit_ms); }
void VirtualAdvanceMs(double ms) { MoveTimeTo(vm.now_ns + MsToNs(ms)); }

void VirtualSendAtNs(int64_t at_ns, const uint8_t* bytes, size_t count) {
    if (count == 0) return;
    const int64_t start = std::max(at_ns, VirtualLineBusyUntilNs());
    CompactLine();
    const size_t begin = vm.line_bytes.size();
    vm.line_bytes.insert(vm.line_bytes.end(), bytes, bytes + count);
    vm.line.push_back(Burst{start, begin, begin + count});
    if (vm.first_burst == vm.line.size() - 1) CursorToBurst(vm.first_burst);
}

void VirtualFeedLine(void (*feed)(void* context, int64_t until_ns), void* context) {
    vm.feed = feed;
    vm.feed_context = context;
    vm.fed_until_ns = -1;
}

void VirtualSendAtNs(int64_t at_ns, const std::vector<uint8_t>& bytes) {
    VirtualSendAtNs(at_ns, bytes.data(), bytes.size());
}

void VirtualSend(double at_ms, const std::vector<uint8_t>& bytes) { VirtualSendAtNs(MsToNs(at_ms), bytes); }

void VirtualSendFrames(double at_ms, std::initializer_list<uint8_t> frame, int count) {
    std::vector<uint8_t> bytes;
    bytes.reserve(frame.size() * static_cast<size_t>(std::max(count, 0)));
    for (int i = 0; i < count; ++i) bytes.insert(bytes.end(), frame.begin(), frame.end());
    VirtualSend(at_ms, bytes);
}

int64_t VirtualLineBusyUntilNs() { return vm.line.empty() ? 0 : vm.line.back().EndNs(); }

bool VirtualLineOpened() { return vm.line_opened; }
bool VirtualDtr() { return vm.dtr; }
bool VirtualRts() { return vm.rts; }
int64_t VirtualBytesTaken() { return vm.bytes_taken; }
int64_t VirtualBytesDiscarded() { return vm.bytes_discarded; }

void VirtualKey(double at_ms, uint8_t character) { vm.keys.push_back(TimedKey{MsToNs(at_ms), character}); }

void VirtualExtendedKey(double at_ms, uint8_t scan_code) {
    VirtualKey(at_ms, 0);
    VirtualKey(at_ms, scan_code);
}

void VirtualKeys(double at_ms, const std::string& characters) {
    for (char c : characters) VirtualKey(at_ms, static_cast<uint8_t>(c));
}

void VirtualBreak(double at_ms) { vm.break_at_ns = MsToNs(at_ms); }

int VirtualKeysPending() {
    int n = 0;
    for (size_t i = vm.next_key; i < vm.keys.size() && vm.keys[i].at_ns <= vm.now_ns; ++i) ++n;
    return n;
}

void VirtualPrinterFail(int from, int through) {
    vm.printer_fail_from = from;
    vm.printer_fail_through = through;
}

const std::string& VirtualPrinterBytes() { return vm.printer_bytes; }
int VirtualPrinterLinesAttempted() { return vm.printer_lines; }
int VirtualBellCount() { return vm.bells; }

void VirtualScreenFailsToOpen(bool fails) { vm.screen_fails = fails; }
void VirtualScreenLost(double at_ms) {
    vm.screen_lost_at_ns = MsToNs(at_ms);
    VirtualKey(at_ms, 27);
}
bool VirtualScreenIsOpen() { return vm.screen_open; }
const ScreenRaster* VirtualScreen() { return vm.raster; }

// ---- platform.h ----

void PlatformStart() {}

uint32_t TickCount() { return TickAt(vm.now_ns); }

void WaitPastTick(uint32_t target) {
    if (TickAfter(TickCount(), target)) return;
    MoveTimeTo(TickStartNearNowNs(target + 1));
}

void DelayMs(int ms) { MoveTimeTo(vm.now_ns + static_cast<int64_t>(std::max(ms, 0)) * 1000000); }

void SerialOpen() {
    vm.line_opened = true;
    vm.dtr = true;
    vm.rts = false;
}

void SerialClose() {
    vm.dtr = false;
    vm.line_opened = false;
}

bool SerialAwaitByte(uint32_t deadline) {
    // Plain comparisons, not std::max: the sanitizers guard a local whose address is taken.
    int64_t limit = TickStartNearNowNs(deadline + 1);
    if (limit < vm.now_ns) limit = vm.now_ns;
    FeedLineTo(limit);
    if (LineHasByte() && vm.cursor.arrival_ns <= limit) {
        MoveTimeTo(vm.cursor.arrival_ns);
        return true;
    }
    MoveTimeTo(limit);
    return false;
}

uint8_t SerialTakeByte() {
    FeedLineTo(vm.now_ns);
    if (!LineHasByte() || vm.cursor.arrival_ns > vm.now_ns) return 0;  // nothing has arrived yet
    ++vm.bytes_taken;
    const uint8_t b = vm.line_bytes[vm.cursor.next];
    // The next byte of a burst completes one byte time later: no need to work its time out.
    if (++vm.cursor.next == vm.cursor.burst_end) CursorToBurst(vm.first_burst + 1);
    else vm.cursor.arrival_ns += kVirtualByteNs;
    return b;
}

void SerialDiscardInput() {
    FeedLineTo(vm.now_ns);
    while (LineHasByte() && vm.cursor.arrival_ns <= vm.now_ns) {
        // Bytes of this burst that have completed by now.
        const Burst& burst = vm.line[vm.first_burst];
        const int64_t completed = (vm.now_ns - burst.start_ns) / kVirtualByteNs;
        const size_t done = burst.begin + std::min(static_cast<size_t>(completed), burst.end - burst.begin);
        vm.bytes_discarded += static_cast<int64_t>(done - vm.cursor.next);
        CursorTo(done);
    }
}

bool KeyWaiting() {
    if (BreakPending()) return true;
    return vm.next_key < vm.keys.size() && vm.keys[vm.next_key].at_ns <= vm.now_ns;
}

uint8_t ReadKey() {
    if (vm.next_key < vm.keys.size() && vm.keys[vm.next_key].at_ns <= vm.now_ns)
        return vm.keys[vm.next_key++].character;
    return 0;
}

bool BreakRequested() { return BreakPending(); }

int ScreenOpen(ScreenRaster* raster) {
    if (vm.screen_fails) return -1;
    vm.screen_open = true;
    vm.raster = raster;
    return 0;
}

int ScreenClose() {
    vm.screen_open = false;
    return vm.screen_lost_at_ns >= 0 && vm.screen_lost_at_ns <= vm.now_ns ? -1 : 0;
}

int PrinterWriteLine(const char* bytes, size_t length) {
    int line = ++vm.printer_lines;
    bool fails = vm.printer_fail_from > 0 && line >= vm.printer_fail_from &&
                 (vm.printer_fail_through == 0 || line <= vm.printer_fail_through);
    if (fails) return 1;
    vm.printer_bytes.append(bytes, length);
    return 0;
}

void ConsoleBell() { ++vm.bells; }
