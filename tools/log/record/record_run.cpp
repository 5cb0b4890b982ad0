// The recording itself: see record_run.h.
#include "log/record/record_run.h"

#include <signal.h>
#include <sys/epoll.h>
#include <sys/timerfd.h>
#include <sys/types.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <set>

#include "capture/capture_file.h"
#include "console/printable_text.h"
#include "log/common/commands.h"
#include "log/record/record_tally.h"
#include "log/record/said_queue.h"
#include "log/record/tap.h"
#include "serial/reopening_line.h"
#include "serial/serial_inventory.h"
#include "version.h"

namespace {

constexpr int64_t kSecondNs = 1000000000;
constexpr int64_t kNever = INT64_MAX;
static_assert(kNoLineTry == kNever, "a line with no try due and no deadline wait alike");
constexpr size_t kChunk = 4096;
constexpr int kLastWordsMs = 1000;  // for a held terminal to take the summary at the end

int64_t NowNs(clockid_t clock) {
    timespec ts;
    clock_gettime(clock, &ts);
    return ts.tv_sec * kSecondNs + ts.tv_nsec;
}

// The two clocks read at one moment: the wall clock between two reads of the steady one.
struct ClockPair {
    int64_t mono_ns = 0;
    int64_t wall_ns = 0;
    int32_t utc_offset_s = 0;
};

// The C library reads the time zone (TZ, else /etc/localtime) once; a zone set anew while
// recording (timedatectl set-timezone) is only seen once another zone was read in between.
void ReadZoneAgain() {
    const char* tz = std::getenv("TZ");
    const std::string was = tz != nullptr ? tz : "";
    setenv("TZ", "UTC0", 1);
    tzset();
    if (tz != nullptr) setenv("TZ", was.c_str(), 1);
    else unsetenv("TZ");
    tzset();
}

ClockPair ReadClocks() {
    ClockPair best;
    int64_t best_window = kNever;
    // The tightest of three tries: a preemption between the reads would skew the pair.
    for (int i = 0; i < 3 && best_window > 20000; ++i) {
        const int64_t before = NowNs(CLOCK_MONOTONIC);
        const int64_t wall = NowNs(CLOCK_REALTIME);
        const int64_t after = NowNs(CLOCK_MONOTONIC);
        if (after - before < best_window) {
            best_window = after - before;
            best.mono_ns = before + (after - before) / 2;
            best.wall_ns = wall;
        }
    }
    ReadZoneAgain();
    const time_t now = static_cast<time_t>(best.wall_ns / kSecondNs);
    tm local;
    if (localtime_r(&now, &local) != nullptr) best.utc_offset_s = static_cast<int32_t>(local.tm_gmtoff);
    return best;
}

// What the writer's thread does for the directory beside a batch (capture_file.h's side work),
// so that no deletion, nor the look at the free space, holds up the line. The recorder's own
// thread fills it before the batch is handed over and reads it once the batch is taken back.
enum class RoomWant : uint8_t {
    kKeep,   // at a sync: the rule kept, the directory listed only when the space runs short
    kWhole,  // a drive begun: the rule kept whole, the count of drives too
    kFull,   // a write found the disk full: the rule, and at least the oldest drive all the same
};

struct RoomJob {
    std::string dir, current;
    KeepRule rule;
    RoomWant want = RoomWant::kKeep;
    bool ran = false;  // since it was last said
    RoomMade made;
    std::atomic<bool> stop{false};  // the recording is ending: no deletion more
};

struct Recorder {
    RecordOptions opt;
    int64_t start_ns = 0;             // CLOCK_MONOTONIC at the start of the run
    int64_t capture_ns = 0;           // CLOCK_MONOTONIC at time 0 of the capture being written
    ClockPair clock;                  // the wall clock's setting as the capture last recorded it
    bool between = false;             // --dir: a drive ended; the next byte starts the next
    int64_t active_ns = 0;            // --dir: the last byte, or the drive's start
    int drives = 0;                   // --dir: drives begun
    bool room_said = false;           // a problem of making room has been said
    bool futile_said = false;         // that --keep-free cannot be kept
    std::set<std::string> kept_said;  // the old drives said to be undeletable
    std::string file_name;            // --dir: the current drive's name in the directory
    ReopeningLine line;               // the controller's device, opened as the display opens it
    CaptureWriter file;
    bool writing = false;    // records still go into the file
    int file_error = 0;      // why they stopped, 0 while all is well
    bool unsynced = false;   // records encoded since the last sync
    bool sync_due = false;   // a sync came due while the one before was still on its way
    TapProgram tap;          // the program behind the tap, its terminal and the signals
    RoomJob room;            // --dir: what the writer's thread does for room (its side work)
    bool room_more = false;  // --dir: its last was cut short by its time with the rule not kept
    RecordTally tally;
    bool status_line = false;  // stderr is a terminal: the status line is kept up to date
    bool status_shown = false;
    SaidQueue said;  // all this program says on stderr, never waited for
};

int64_t CaptureUs(const Recorder& r, int64_t now_ns) { return (now_ns - r.capture_ns) / 1000; }

// A complaint's line of its own on stderr, with the status line out of its way.
void Say(Recorder& r, const std::string& what, const std::string& message) {
    const std::string line = ComplaintText(what, message);
    SayLater(r.said, r.status_shown ? "\r\033[K" + line : line);
    r.status_shown = false;
}

std::string LineText(const ReopeningLine& l) {
    if (l.state == LineState::kOpen) return "line open";
    if (l.was_open) return "line lost, waiting for " + l.path;
    if (l.path.empty()) return "waiting for a USB serial adapter";
    return "waiting for " + l.path;  // why was said on a line of its own
}

void ShowStatus(Recorder& r, int64_t now_ns) {
    if (!r.status_line) return;
    const std::string text = StatusText(r.tally, (now_ns - r.start_ns) / kSecondNs, LineText(r.line));
    ShowLater(r.said, "\r" + PrintableText(text) + "\033[K");
    r.status_shown = true;
}

void StopWriting(Recorder& r, int error) {
    r.writing = false;
    r.file_error = error;
    // A drive whose header never reached the disk is no capture: it is ours (made with O_EXCL).
    if (!r.opt.dir.empty() && r.file.fd >= 0 && r.file.synced_size == 0) unlink(r.opt.output.c_str());
    std::string what = std::string(std::strerror(error)) + "; recording stopped";
    if (r.tap.pid > 0) what += ", " + r.opt.exec[0] + " goes on";
    Say(r, r.opt.output, what);
}

// On the writer's thread: nothing here but the job.
void MakeRoomJob(void* context) {
    RoomJob& j = *static_cast<RoomJob*>(context);
    j.made = RoomMade{};
    j.ran = true;
    KeepRule rule = j.rule;
    if (j.want == RoomWant::kKeep) {
        DiskSpace space{};
        if (DirSpace(j.dir, space) && KeepsFree(rule, space)) return;
    } else if (j.want == RoomWant::kFull) {
        // The space the rule keeps may be taken by others, or by root's reserve: one drive
        // fewer than there are, whatever the rule says.
        std::vector<Drive> drives;
        if (!ListDrives(j.dir, drives, j.made.error)) return;
        const int fewer = static_cast<int>(drives.size()) - 1;
        if (fewer < 1) return;
        if (rule.max_files == 0 || rule.max_files > fewer) rule.max_files = fewer;
    }
    // Half a second of deletions at most, so that the syncs behind never fall far back: the
    // rest at the next.
    RoomLimit limit;
    limit.stop = &j.stop;
    limit.until_ns = NowNs(CLOCK_MONOTONIC) + kSecondNs / 2;
    MakeRoom(j.dir, j.current, rule, DirSpace, j.made, &limit);
}

// What making room did, said: a problem with the directory, a rule that cannot be kept and each
// drive that could not be deleted once, each deletion. How many drives were deleted.
size_t SayRoom(Recorder& r, const RoomMade& made) {
    if (!made.error.empty() && !r.room_said) {
        Say(r, r.opt.dir, "cannot make room: " + made.error);
        r.room_said = true;
    }
    if (!made.futile.empty() && !r.futile_said) {
        Say(r, r.opt.dir,
            "--keep-free cannot be kept (" + made.futile + "); old drives are kept until the disk is full");
        r.futile_said = true;
    }
    for (const std::string& kept : made.kept) {
        const size_t colon = kept.find(": ");
        if (!r.kept_said.insert(kept.substr(0, colon)).second) continue;
        Say(r, r.opt.dir + "/" + kept.substr(0, colon),
            "cannot be deleted (" + kept.substr(colon + 2) + "); it is kept, the next oldest drive goes instead");
    }
    // On a full disk one deleted for the count stands for the room the disk lacks.
    const bool disk_full = r.room.want == RoomWant::kFull;
    for (const DeletedDrive& d : made.deleted) {
        const std::string why = d.too_many && !disk_full ? "to keep at most " + std::to_string(r.opt.keep.max_files) +
                                                               (r.opt.keep.max_files == 1 ? " drive" : " drives")
                                                         : "to keep room";
        Say(r, r.opt.dir, "deleted " + d.name + ", the oldest drive, " + why);
    }
    return made.deleted.size();
}

// The side work of the next batch: the room job as wanted, nothing without --dir.
CaptureSideWork RoomWork(Recorder& r, RoomWant want) {
    if (r.opt.dir.empty()) return {};
    r.room.dir = r.opt.dir;
    r.room.current = r.file_name;
    r.room.rule = r.opt.keep;
    // A whole keeping of the rule cut short goes on at the next sync.
    r.room.want = want == RoomWant::kKeep && r.room_more ? RoomWant::kWhole : want;
    return {MakeRoomJob, &r.room, want == RoomWant::kFull};
}

// The room job of the batch taken back, said: whether it was one for a full disk, and how many
// drives it deleted.
bool SayRoomJob(Recorder& r, size_t& deleted) {
    deleted = 0;
    if (!r.room.ran) return false;
    r.room.ran = false;
    deleted = SayRoom(r, r.room.made);
    r.room_more = r.room.made.more;
    return r.room.want == RoomWant::kFull;
}

// A batch taken back with its errno. A batch the disk had no room for is handed over again,
// after the oldest drive is deleted for it (--dir), as long as there was one to delete; the
// errno that then stands, 0 also while the batch is on its way again (unless `wait`).
int Taken(Recorder& r, int err, bool wait) {
    size_t deleted;
    bool full = SayRoomJob(r, deleted);
    while (err == ENOSPC && !r.opt.dir.empty() && (!full || deleted > 0)) {
        err = RetryCaptureSync(r.file, RoomWork(r, RoomWant::kFull));
        if (err == 0 && CaptureSyncBusy(r.file)) {
            if (!wait) return 0;
            err = WaitCaptureSync(r.file);
        }
        full = SayRoomJob(r, deleted);
    }
    return err;
}

void TookBack(Recorder& r, int err) {
    err = Taken(r, err, false);
    if (err != 0 && r.writing) StopWriting(r, err);
}

// The disk has no room for even a new file: the oldest drive deleted here, since nothing is on
// its way to the writer's thread. False when no drive but the current one is left.
bool FreeSomeSpace(Recorder& r) {
    RoomWork(r, RoomWant::kFull);
    MakeRoomJob(&r.room);
    size_t deleted;
    SayRoomJob(r, deleted);
    return deleted > 0;
}

// Handed to the writer's thread, so that a slow disk never holds up the line, with the room
// kept beside it; one still on its way makes this one wait for it. One done and not yet taken
// back (its word not yet read) is taken first, so that its failure is never passed over.
void Sync(Recorder& r, int64_t now_ns) {
    int err;
    if (TakeCaptureSync(r.file, err)) TookBack(r, err);
    r.sync_due = CaptureSyncBusy(r.file);
    if (r.sync_due || !r.writing || !r.unsynced) return;
    err = StartCaptureSync(r.file, CaptureUs(r, now_ns), RoomWork(r, RoomWant::kKeep));
    r.unsynced = err == ENOSPC;                      // what was encoded meanwhile is still to go
    if (!CaptureSyncBusy(r.file)) TookBack(r, err);  // done here already, or failed
}

void SyncDone(Recorder& r, int64_t now_ns) {
    int err = 0;
    if (!TakeCaptureSync(r.file, err)) return;
    TookBack(r, err);
    if (r.sync_due) Sync(r, now_ns);
}

void Event(Recorder& r, int64_t now_ns, LineEvent e) {
    if (e != LineEvent::kOpened) TallyCut(r.tally);  // as the readers cut a frame there
    if (!r.writing) return;
    EncodeEvent(r.file.enc, CaptureUs(r, now_ns), e);
    r.unsynced = true;
}

// What reopening_line.h judged news of the line: said in the recorder's words, and the
// change of the line recorded.
void Hear(Recorder& r, LineNews news, int64_t now_ns) {
    const std::string& path = r.line.path;
    switch (news) {
        case LineNews::kNone: return;
        case LineNews::kOpened:
            Event(r, now_ns, LineEvent::kOpened);
            Say(r, path, "opened");
            return;
        case LineNews::kBack:
            Event(r, now_ns, LineEvent::kReopened);
            Say(r, path, "back");
            return;
        case LineNews::kFailing: Say(r, path, r.line.reason + "; waiting for it"); return;
        case LineNews::kLost:
            Event(r, now_ns, LineEvent::kLost);
            Say(r, path, "lost; recording goes on and waits for it to come back");
            return;
    }
}

CaptureHeader MakeHeader(const Recorder& r, const ClockPair& c) {
    CaptureHeader h;
    h.start_unix_us = c.wall_ns / 1000;
    h.utc_offset_s = c.utc_offset_s;
    h.device = r.opt.device;
    h.program_version = std::string("uego-log ") + kUegoVersion;
    return h;
}

// A new capture, its time 0 and its header's start time one moment of both clocks. With --dir,
// named as the directory's next drive; its header, the directory's entry and the room made for
// it by the rule go to the writer's thread, so that neither the line nor the program behind the
// tap waits for them (with -o the header is on the disk before anything runs, as ever). 0, or
// the errno, said against r.opt.output: the file's path, or the directory when it could not be
// listed.
int BeginCapture(Recorder& r) {
    const bool dir = !r.opt.dir.empty();
    for (int tries = 0;; ++tries) {
        const ClockPair c = ReadClocks();
        const CaptureHeader h = MakeHeader(r, c);
        if (dir) {
            std::vector<Drive> drives;
            std::string error;
            if (!ListDrives(r.opt.dir, drives, error)) {
                const int listed = errno != 0 ? errno : EIO;
                r.file_name.clear();
                r.opt.output = r.opt.dir;
                return listed;
            }
            r.file_name = NewDriveName(drives, h.start_unix_us, h.utc_offset_s);
            r.opt.output = r.opt.dir + "/" + r.file_name;
        }
        const int created =
            dir ? BeginCaptureFile(r.file, r.opt.output, h) : CreateCaptureFile(r.file, r.opt.output, h);
        if (created == ENOSPC && dir && FreeSomeSpace(r)) continue;
        // Another recorder on the directory took the number a moment ago: the next one.
        if (created == EEXIST && dir && tries < 100) continue;
        if (created != 0) return created;
        r.capture_ns = c.mono_ns;
        r.clock = c;
        r.active_ns = c.mono_ns;
        r.writing = true;
        r.between = false;
        ++r.drives;
        if (dir) {
            const int err = StartCaptureHeader(r.file, RoomWork(r, RoomWant::kWhole));
            if (!CaptureSyncBusy(r.file)) TookBack(r, err);  // done here already, or failed
        }
        return 0;
    }
}

// The capture closed with its Ended event. A last batch the disk had no room for is written
// once room is made (--dir), as any other.
int FinishCapture(Recorder& r, int64_t now_ns) {
    const int err = Taken(r, WaitCaptureSync(r.file), true);
    if (err != 0) {
        CloseCaptureFile(r.file);
        return err;
    }
    return FinishCaptureFile(r.file, CaptureUs(r, now_ns));
}

// --dir: the line silent or away for the split time ends the drive; the next byte begins one.
void EndDrive(Recorder& r, int64_t now_ns) {
    const int err = FinishCapture(r, now_ns);
    r.writing = false;
    r.unsynced = false;
    r.sync_due = false;
    r.between = true;
    if (err != 0) Say(r, r.opt.output, std::string(std::strerror(err)) + "; the drive reads back to its last sync");
    else Say(r, r.opt.output, "drive ended, the line quiet for " + ElapsedText(r.opt.split_idle_ns / kSecondNs));
}

void BeginDrive(Recorder& r) {
    const int err = BeginCapture(r);
    if (err != 0) {
        r.between = false;
        StopWriting(r, err);
        return;
    }
    Say(r, r.opt.output, "new drive");
    if (r.line.state == LineState::kOpen) Event(r, r.capture_ns, LineEvent::kOpened);
}

// The wall clock against the steady one: set (by more than a second, or to another UTC
// offset) since the capture last said, the new setting goes into the capture.
void CheckClock(Recorder& r) {
    const ClockPair c = ReadClocks();
    const int64_t off = c.wall_ns - (r.clock.wall_ns + (c.mono_ns - r.clock.mono_ns));
    if (off <= kSecondNs && off >= -kSecondNs && c.utc_offset_s == r.clock.utc_offset_s) return;
    EncodeClock(r.file.enc, CaptureUs(r, c.mono_ns), c.wall_ns / 1000, c.utc_offset_s);
    r.clock = c;
    r.unsynced = true;
}

// Everything that has arrived: forwarded first (that is what the display waits for), then
// recorded and counted. Gives the moment of the last read, which stands for "now" for the rest
// of the wake: one clock read per wake on a line that brings a byte at a time.
int64_t TakeBytes(Recorder& r) {
    uint8_t buf[kChunk];
    for (;;) {
        if (r.line.state != LineState::kOpen) return NowNs(CLOCK_MONOTONIC);
        const ssize_t n = SerialDeviceRead(r.line.device, buf, sizeof buf);
        const int64_t at = NowNs(CLOCK_MONOTONIC);  // the bytes' arrival
        if (n < 0) {
            Hear(r, LoseLine(r.line, at), at);
            return at;
        }
        const size_t got = static_cast<size_t>(n);
        if (got == 0) return at;
        // Bytes the program's terminal cannot take are lost, as on a real line; the file has them.
        ForwardToProgram(r.tap, buf, got);
        if (r.between) BeginDrive(r);
        r.active_ns = at;
        if (r.writing) {
            EncodeBytes(r.file.enc, CaptureUs(r, at), buf, got);
            r.unsynced = true;
        }
        // Counted on the run's own time: a new drive starts its capture's at 0 again.
        TallyBytes(r.tally, (at - r.start_ns) / 1000, buf, got);
        if (got < sizeof buf) return at;
    }
}

// What the loop waits on. The descriptors stay registered in one epoll set and the
// once-a-second tick is a periodic timer armed once, so that a wake for a byte costs the
// kernel the one ready descriptor: no scan of the others, no timer set and cancelled.
enum WaitTag : uint32_t { kSignalsReady, kTickReady, kLineReady, kProgramReady, kSyncReady };

struct Waits {
    int epoll = -1;
    int tick = -1;       // timerfd: sync and status
    int line = -1;       // the device's descriptor while it is in the set
    int sync = -1;       // the writer thread's "done", once it has one
    int sync_drive = 0;  // the drive whose writer that is
};

bool Watch(const Waits& w, int fd, WaitTag tag, uint32_t how = 0) {
    epoll_event ev = {};
    ev.events = EPOLLIN | how;
    ev.data.u32 = tag;
    return epoll_ctl(w.epoll, EPOLL_CTL_ADD, fd, &ev) == 0;
}

bool OpenWaits(const Recorder& r, Waits& w) {
    w.epoll = epoll_create1(EPOLL_CLOEXEC);
    w.tick = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    if (w.epoll < 0 || w.tick < 0) return false;
    // Relative, a second after the start: a tool that shifts the wall clock for a test
    // (libfaketime) also shifts absolute timer values, whatever their clock.
    const int64_t first = std::max<int64_t>(r.start_ns + kSecondNs - NowNs(CLOCK_MONOTONIC), 1);
    itimerspec every = {};
    every.it_interval.tv_sec = 1;
    every.it_value = {static_cast<time_t>(first / kSecondNs), static_cast<long>(first % kSecondNs)};
    if (timerfd_settime(w.tick, 0, &every, nullptr) != 0) return false;
    if (!Watch(w, r.tap.signals, kSignalsReady) || !Watch(w, w.tick, kTickReady)) return false;
    return r.tap.pty.master < 0 || Watch(w, r.tap.pty.master, kProgramReady);
}

void CloseWaits(Waits& w) {
    if (w.tick >= 0) close(w.tick);
    if (w.epoll >= 0) close(w.epoll);
    w = Waits{};
}

// The device in the set exactly while it is open. A device that went away was closed, which
// took it out of the set already; the removal then merely fails.
void WatchLine(const Recorder& r, Waits& w) {
    const int fd = r.line.device.fd;
    if (fd == w.line) return;
    if (w.line >= 0) epoll_ctl(w.epoll, EPOLL_CTL_DEL, w.line, nullptr);
    w.line = -1;
    // Edge-triggered: TakeBytes reads until the device is empty, and level-triggered the set
    // would ask the device once more on the next wait only to learn that it is.
    if (fd >= 0 && Watch(w, fd, kLineReady, EPOLLET)) w.line = fd;
}

// The writer's "done" in the set while it has one. With --dir every drive's writer makes its
// own, often under the number of the last drive's: the drive it belongs to tells them apart.
// The last one was closed with its writer, which took it out of the set; its number may be
// another descriptor's by now, so it is never removed by number.
void WatchSync(const Recorder& r, Waits& w) {
    const int fd = CaptureSyncDoneFd(r.file);
    if (fd == w.sync && r.drives == w.sync_drive) return;
    w.sync = -1;
    if (fd >= 0 && Watch(w, fd, kSyncReady)) {
        w.sync = fd;
        w.sync_drive = r.drives;
    }
}

// Nobody named a device: until the line is on the one USB adapter, it is looked for at every
// tick and taken when it comes (the built-in port, if it was taken meanwhile, let go with its
// settings put back). Then it is that adapter's path that is waited for when it goes.
void LookForAdapter(Recorder& r, int64_t now_ns) {
    if (!r.opt.look_for_adapter) return;
    const std::vector<std::string> adapters = SerialAdapterLinks(r.opt.by_id);
    if (adapters.size() != 1) return;
    r.opt.look_for_adapter = false;
    r.opt.device = adapters[0];
    Hear(r, StartLine(r.line, adapters[0], true, now_ns), now_ns);
}

// The timeout for what the tick does not cover: the next try of an absent device, the end of
// the grace for the program. -1 (none, and no clock read) while the line is open and nothing
// is ending.
int TimeoutMs(const Recorder& r, const TapEnding& e) {
    const int64_t wake = std::min(e.program.kill_at, LineNextTryNs(r.line));
    if (wake == kNever) return -1;
    const int64_t wait_ns = wake - NowNs(CLOCK_MONOTONIC);
    return wait_ns <= 0 ? 0 : static_cast<int>((wait_ns + 999999) / 1000000);
}

int Serve(Recorder& r, Waits& w) {
    TapEnding e;
    while (!e.stop) {
        WatchLine(r, w);
        WatchSync(r, w);
        epoll_event ready[5];
        const int n = epoll_wait(w.epoll, ready, 5, TimeoutMs(r, e));
        if (n < 0 && errno != EINTR) {
            Say(r, "epoll", std::strerror(errno));
            return kExitFailure;
        }
        bool line = false, program = false, signals = false, tick = false, synced = false;
        for (int i = 0; i < n; ++i) {
            switch (ready[i].data.u32) {
                case kSignalsReady: signals = true; break;
                case kTickReady: tick = true; break;
                case kLineReady: line = true; break;
                case kProgramReady: program = (ready[i].events & EPOLLIN) != 0; break;
                case kSyncReady: synced = true; break;
            }
        }
        const int64_t now = line ? TakeBytes(r) : NowNs(CLOCK_MONOTONIC);
        if (program) DrainProgram(r.tap);
        if (synced) SyncDone(r, now);
        if (signals) TakeTapSignals(r.tap, e, now);
        Hear(r, RetryLineIfDue(r.line, now), now);
        if (tick) LookForAdapter(r, now);
        EndGraceIfDue(r.tap.pid, e.program, now);
        uint64_t expirations = 0;
        if (tick && read(w.tick, &expirations, sizeof expirations) == static_cast<ssize_t>(sizeof expirations)) {
            if (r.writing) CheckClock(r);
            Sync(r, now);
            if (!r.opt.dir.empty() && r.writing && now - r.active_ns >= r.opt.split_idle_ns) EndDrive(r, now);
            SplitTally(r.tally);  // every second, status line or not: what is kept stays small
            ShowStatus(r, now);
            FlushSaid(r.said);  // what a held terminal did not take, once a second
        }
        if (!r.writing && !r.between && r.tap.pid <= 0 && !e.stop) return kExitFailure;  // nothing left to do
    }
    return e.code;
}

int Loop(Recorder& r) {
    Waits w;
    int code = kExitFailure;
    if (OpenWaits(r, w)) {
        code = Serve(r, w);
    } else {
        Say(r, "epoll", std::strerror(errno));
    }
    CloseWaits(w);
    return code;
}

// never_open and why: the line as it was at the end, before it was let go.
void Summarise(Recorder& r, int64_t now_ns, bool never_open, const std::string& why) {
    SplitTally(r.tally);
    const std::string elapsed = ElapsedText((now_ns - r.start_ns) / kSecondNs);
    const std::string tail = std::to_string(r.tally.bytes) + " bytes, " + std::to_string(r.tally.frames) +
                             " frames in " + elapsed +
                             (r.line.losses == 1  ? ", line lost once"
                              : r.line.losses > 1 ? ", line lost " + std::to_string(r.line.losses) + " times"
                                                  : "");
    const std::string drives = r.drives > 1 ? " (the last of " + std::to_string(r.drives) + " drives)" : "";
    if (r.file_error != 0) {
        Say(r, r.opt.output, "incomplete (" + std::string(std::strerror(r.file_error)) + "); " + tail);
    } else if (r.tally.bytes == 0) {
        Say(r, r.opt.output,
            "nothing recorded in " + elapsed + ": no byte came from " +
                (r.opt.device.empty() ? "a USB serial adapter, none was plugged in" : r.opt.device) +
                (never_open && !why.empty() ? " (it never opened: " + why + ")" : "") +
                "; the file is kept, it says when the recording was tried");
    } else {
        Say(r, r.opt.output, "recorded " + tail + drives);
    }
}

// A recording that never began leaves no file behind (it is ours: made with O_EXCL).
void Discard(Recorder& r) {
    CloseCaptureFile(r.file);
    unlink(r.opt.output.c_str());
}

// Why the capture could not be made, for the user. A directory that takes no new file is named
// (the default name says nothing of where it goes), with the way out: `option`, the one that
// chose the place (-o or --dir).
std::string CreateProblem(const std::string& path, int error, const std::string& option) {
    if (error == EEXIST) return "already exists; it is never overwritten (choose another with " + option + ")";
    const std::string err = std::strerror(error);
    if (error != EACCES && error != EPERM && error != EROFS) return err;
    const size_t slash = path.rfind('/');
    std::string where;
    if (slash != std::string::npos) {
        where = slash == 0 ? "/" : path.substr(0, slash);
    } else {
        char cwd[4096];
        where =
            getcwd(cwd, sizeof cwd) != nullptr ? std::string("the current directory, ") + cwd : "the current directory";
    }
    return err + ": no new file can be made in " + where + " (choose another place with " + option + ")";
}

// Everything after the command line; what it says may still wait for a held terminal.
int Record(Recorder& r, const RecordOptions& o) {
    r.opt = o;
    std::string reason;
    if (!o.device.empty() && NeverALine(o.device, reason)) {
        Say(r, o.device, reason);
        return kExitFailure;
    }
    signal(SIGPIPE, SIG_IGN);
    // A recording in the background of a terminal set to stop its writers (stty tostop) must
    // not be stopped for its status line; the program behind the tap gets the default back.
    signal(SIGTTOU, SIG_IGN);
    if (!OpenTapSignals(r.tap)) {
        Say(r, "signals", std::strerror(errno));
        return kExitFailure;
    }
    // As a logger does: the place for the drives is made when it is not there yet.
    std::string failed;
    const int made = o.dir.empty() ? 0 : MakeDirectories(o.dir, failed);
    if (made != 0) {
        Say(r, failed, std::string("cannot make the directory: ") + std::strerror(made));
        return kExitFailure;
    }
    r.start_ns = NowNs(CLOCK_MONOTONIC);
    const int created = BeginCapture(r);
    if (created != 0) {
        if (!o.dir.empty() && r.file_name.empty()) Say(r, o.dir, std::strerror(created));
        else Say(r, r.opt.output, CreateProblem(r.opt.output, created, o.dir.empty() ? "-o" : "--dir"));
        return kExitFailure;
    }
    const LineNews first =
        o.device.empty() ? LineNews::kNone : StartLine(r.line, o.device, true, NowNs(CLOCK_MONOTONIC));
    if (r.line.state == LineState::kFailing && r.line.failure.failed == SerialStep::kNotTerminal) {
        Say(r, o.device, "not a serial device");  // a device, but no terminal: /dev/null
        Discard(r);
        return kExitFailure;
    }
    r.status_line = isatty(STDERR_FILENO) == 1;
    // The paths come from outside: a newline or an escape in one would forge a line or work the
    // terminal.
    if (o.device.empty())
        SayLater(r.said, PrintableText("uego-log: recording the USB serial adapter when it comes (" + o.device_why +
                                       ") into " + r.opt.output));
    else SayLater(r.said, PrintableText("uego-log: recording " + o.device + " into " + r.opt.output));
    // Opened at once: the start line has said all there is to say.
    if (first == LineNews::kOpened) Event(r, NowNs(CLOCK_MONOTONIC), LineEvent::kOpened);
    else Hear(r, first, NowNs(CLOCK_MONOTONIC));

    int code = kExitOk;
    std::string error;
    if (!o.exec.empty()) code = StartTapProgram(r.tap, o.exec, error);
    if (code != kExitOk) {
        SayLater(r.said, PrintableText("uego-log: " + error));
        StopLine(r.line);
        CloseTapProgram(r.tap);
        Discard(r);
        return code;
    }
    code = Loop(r);

    const int64_t end = NowNs(CLOCK_MONOTONIC);
    r.room.stop = true;  // thousands of deletions on a slow card must not hold up the end
    if (r.writing) {
        const int err = FinishCapture(r, end);
        if (err != 0) StopWriting(r, err);
    } else if (!r.between) {
        CloseCaptureFile(r.file);
    }
    const bool never_open = !r.line.was_open;
    const std::string why = r.line.reason;
    StopLine(r.line);
    CloseTapProgram(r.tap);
    Summarise(r, end, never_open, why);
    // A recording of nothing is no success, whatever ended it: the file only says it was tried.
    if ((r.file_error != 0 || r.tally.bytes == 0) && code == kExitOk) code = kExitFailure;
    return code;
}

}  // namespace

int RunRecording(const RecordOptions& o) {
    Recorder r;
    const int code = Record(r, o);
    FlushSaidWithin(r.said, kLastWordsMs);
    return code;
}
