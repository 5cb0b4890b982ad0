// A directory of drives for `uego-log record --dir`: one capture a drive, the newest kept, the
// oldest deleted whole when the disk runs short or there are too many.
//
//   ParseKeepFree(text, rule, error)   --keep-free: "10%" (of the file system), "500M", "2G",
//                                      "64K" or plain bytes; false with the reason
//   ListDrives(dir, drives, error)     the drives' captures in dir, oldest first; other files
//                                      are not ours and never touched. False with the reason,
//                                      its errno left in errno
//   NewDriveName(drives, start_unix_us, utc_offset_s)
//                                      the next drive's file name: uego-NNNNNN-YYYYMMDD-HHMMSS.ucap
//                                      with N one more than the highest there, the time local
//   MakeRoom(dir, current, rule, space, made, stop)
//                                      deletes the oldest drives (never `current`) until the
//                                      file system has the free space the rule keeps and at
//                                      most max_files drives remain; each deletion is synced in
//                                      the directory before the next. A drive that cannot be
//                                      deleted (a directory of a drive's name, an immutable
//                                      file) is skipped for the next oldest, and one being
//                                      written (locked by its writer, capture_file.h: another
//                                      recorder's) is never deleted: both are named in
//                                      made.kept. When even every old drive
//                                      deleted would not give the free space asked for, none is
//                                      deleted for it (made.futile says why): only max_files
//                                      counts then. True when the rule holds afterwards; false
//                                      when nothing old was left to delete (or the directory or
//                                      its space could not be had: made.error). Given a
//                                      limit, it ends after a deletion once limit->until_ns
//                                      (CLOCK_MONOTONIC) has passed or limit->stop is set (by
//                                      another thread), made.more saying the rule may not hold
//                                      yet: thousands of deletions on a slow card, each synced,
//                                      can take minutes, and the caller's syncs wait behind them
//                                      Each deletion says whether it was for max_files or the
//                                      free space (DeletedDrive)
//   MakeDirectories(dir, failed)       makes dir and its missing parents (mode 0755); 0, or the
//                                      errno with the path that could not be made in failed
//   DirSpace(dir, space)               the file system's free and whole size, in bytes
//   KeepsFree(rule, space)             the space has the free room the rule keeps (its
//                                      max_files aside)
//
// The order is the number in the name, not the time in it: a board without a real-time clock
// starts with a wrong clock, and a time set later could make a new drive look older than the
// one before. The number is the directory's whole state, so there is nothing to corrupt: a
// capture is created with O_EXCL under a new number, and deleted with one unlink.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

struct KeepRule {
    int64_t free_bytes = 0;  // at least this much left free, or
    int free_percent = 10;   // this share of the file system (used when free_bytes is 0)
    int max_files = 0;       // at most this many drives in the directory; 0: no limit
};

struct Drive {
    uint64_t number;
    std::string name;  // the file's name in the directory
};

struct DiskSpace {
    int64_t free_bytes, total_bytes;
};

// Where MakeRoom learns the space left: DirSpace, or a test's own.
using SpaceProbe = bool (*)(const std::string& dir, DiskSpace& space);

struct DeletedDrive {
    std::string name;       // the drive's file
    bool too_many = false;  // for max_files; otherwise for the free space
};

// What MakeRoom did, and what it could not.
struct RoomMade {
    std::vector<DeletedDrive> deleted;  // the drives deleted, oldest first
    std::vector<std::string> kept;      // "NAME: why" for each old drive it could not delete
    std::string futile;                 // why the free space asked for cannot be had, "" when it can
    std::string error;                  // the directory or its space could not be had
    bool more = false;                  // ended by its limit with old drives still to try
};

struct RoomLimit {
    const std::atomic<bool>* stop = nullptr;
    int64_t until_ns = INT64_MAX;
};

bool ParseKeepFree(const std::string& text, KeepRule& rule, std::string& error);
bool ListDrives(const std::string& dir, std::vector<Drive>& drives, std::string& error);
std::string NewDriveName(const std::vector<Drive>& drives, int64_t start_unix_us, int32_t utc_offset_s);
bool MakeRoom(const std::string& dir, const std::string& current, const KeepRule& rule, SpaceProbe space,
              RoomMade& made, const RoomLimit* limit = nullptr);
int MakeDirectories(const std::string& dir, std::string& failed);
bool DirSpace(const std::string& dir, DiskSpace& space);
bool KeepsFree(const KeepRule& rule, const DiskSpace& space);
