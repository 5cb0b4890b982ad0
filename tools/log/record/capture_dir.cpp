// A directory of drives: see capture_dir.h.
#include "log/record/capture_dir.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "capture/disk_sync.h"

namespace {

constexpr char kPrefix[] = "uego-";
constexpr char kSuffix[] = ".ucap";

bool Digits(const std::string& s, size_t from, size_t count) {
    if (from + count > s.size()) return false;
    for (size_t i = from; i < from + count; ++i)
        if (!std::isdigit(static_cast<unsigned char>(s[i]))) return false;
    return true;
}

// uego-NNNNNN-YYYYMMDD-HHMMSS.ucap, at least six digits of number; anything else is not ours.
bool DriveNumber(const std::string& name, uint64_t& number) {
    const size_t p = sizeof kPrefix - 1, s = sizeof kSuffix - 1;
    if (name.size() < p + 6 + 1 + 8 + 1 + 6 + s || name.compare(0, p, kPrefix) != 0 ||
        name.compare(name.size() - s, s, kSuffix) != 0)
        return false;
    const size_t digits = name.size() - s - p - (1 + 8 + 1 + 6);
    if (digits > 19 || !Digits(name, p, digits) || name[p + digits] != '-' || !Digits(name, p + digits + 1, 8) ||
        name[p + digits + 9] != '-' || !Digits(name, p + digits + 10, 6))
        return false;
    errno = 0;
    number = std::strtoull(name.c_str() + p, nullptr, 10);
    return errno == 0;
}

int64_t FreeNeeded(const KeepRule& rule, const DiskSpace& space) {
    return rule.free_bytes > 0 ? rule.free_bytes : space.total_bytes / 100 * rule.free_percent;
}

bool RuleHolds(const KeepRule& rule, const DiskSpace& space, size_t drives) {
    if (rule.max_files > 0 && drives > static_cast<size_t>(rule.max_files)) return false;
    return KeepsFree(rule, space);
}

}  // namespace

bool KeepsFree(const KeepRule& rule, const DiskSpace& space) { return space.free_bytes >= FreeNeeded(rule, space); }

bool ParseKeepFree(const std::string& text, KeepRule& rule, std::string& error) {
    error = "--keep-free: '" + text + "' is not a size (such as 500M or 2G) or a share of the disk (such as 10%)";
    size_t digits = 0;
    while (digits < text.size() && std::isdigit(static_cast<unsigned char>(text[digits]))) ++digits;
    if (digits == 0 || digits > 18) return false;
    const int64_t value = std::strtoll(text.substr(0, digits).c_str(), nullptr, 10);
    const std::string unit = text.substr(digits);
    if (unit == "%") {
        if (value > 99) {
            error = "--keep-free: " + text + " is out of range (0% to 99%)";
            return false;
        }
        rule.free_percent = static_cast<int>(value);
        rule.free_bytes = 0;
        error.clear();
        return true;
    }
    int shift = 0;
    if (unit == "K") shift = 10;
    else if (unit == "M") shift = 20;
    else if (unit == "G") shift = 30;
    else if (unit == "T") shift = 40;
    else if (!unit.empty()) return false;
    if (value > (INT64_MAX >> shift)) return false;
    rule.free_bytes = value << shift;
    // 0 bytes asks for no free space at all, which the share form says as 0%.
    if (rule.free_bytes == 0) rule.free_percent = 0;
    error.clear();
    return true;
}

bool ListDrives(const std::string& dir, std::vector<Drive>& drives, std::string& error) {
    drives.clear();
    DIR* d = opendir(dir.c_str());
    if (d == nullptr) {
        error = std::strerror(errno);
        return false;  // errno as opendir left it
    }
    errno = 0;
    while (const dirent* e = readdir(d)) {
        uint64_t number;
        if (DriveNumber(e->d_name, number)) drives.push_back({number, e->d_name});
        errno = 0;
    }
    const int read_error = errno;
    closedir(d);
    if (read_error != 0) {
        error = std::strerror(read_error);
        errno = read_error;
        return false;
    }
    std::sort(drives.begin(), drives.end(), [](const Drive& a, const Drive& b) {
        return a.number != b.number ? a.number < b.number : a.name < b.name;
    });
    return true;
}

std::string NewDriveName(const std::vector<Drive>& drives, int64_t start_unix_us, int32_t utc_offset_s) {
    const uint64_t number = drives.empty() ? 1 : drives.back().number + 1;
    // Floor division, so that a clock before 1970 (a board that starts at 0 and is behind)
    // still names a real second.
    const int64_t local_us = start_unix_us + int64_t{utc_offset_s} * 1000000;
    const int64_t seconds = local_us >= 0 ? local_us / 1000000 : -((-local_us + 999999) / 1000000);
    const time_t t = static_cast<time_t>(seconds);
    struct tm civil {};
    char when[32] = "00000000-000000";
    if (gmtime_r(&t, &civil) != nullptr && civil.tm_year + 1900 >= 0 && civil.tm_year + 1900 <= 9999)
        std::strftime(when, sizeof when, "%Y%m%d-%H%M%S", &civil);
    char name[96];
    std::snprintf(name, sizeof name, "%s%06" PRIu64 "-%s%s", kPrefix, number, when, kSuffix);
    return name;
}

bool DirSpace(const std::string& dir, DiskSpace& space) {
    struct statvfs s;
    if (statvfs(dir.c_str(), &s) != 0) return false;
    space.free_bytes = static_cast<int64_t>(s.f_bavail) * static_cast<int64_t>(s.f_frsize);
    space.total_bytes = static_cast<int64_t>(s.f_blocks) * static_cast<int64_t>(s.f_frsize);
    return true;
}

namespace {

std::string SizeText(int64_t bytes) {
    char text[32];
    if (bytes < 1024) return std::to_string(bytes) + " bytes";
    const char* units = "KMGT";
    double value = static_cast<double>(bytes) / 1024;
    int unit = 0;
    while (value >= 1024 && unit < 3) {
        value /= 1024;
        ++unit;
    }
    std::snprintf(text, sizeof text, "%.1f%c", value, units[unit]);
    return text;
}

int64_t MonotonicNs() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t{ts.tv_sec} * 1000000000 + ts.tv_nsec;
}

enum class Deletion : uint8_t { kDone, kGone, kKept };

// One old drive deleted, unless it is no plain file or its writer holds it (capture_file.h):
// the lock is taken before the unlink and held across it, so that a writer that made the file
// just now either holds it first or finds it deleted. why says what kept it.
Deletion DeleteDrive(int dir_fd, const std::string& name, std::string& why) {
    const int fd = openat(dir_fd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) return Deletion::kGone;
        why = errno == ELOOP ? "a symbolic link, not a drive" : std::strerror(errno);
        return Deletion::kKept;
    }
    struct stat st {};
    Deletion result = Deletion::kKept;
    if (fstat(fd, &st) != 0) {
        why = std::strerror(errno);
    } else if (!S_ISREG(st.st_mode)) {
        why = S_ISDIR(st.st_mode) ? "a directory, not a drive" : "not a drive's file";
    } else if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        why = errno == EWOULDBLOCK ? "being written by another recorder" : std::strerror(errno);
    } else if (unlinkat(dir_fd, name.c_str(), 0) != 0) {
        result = errno == ENOENT ? Deletion::kGone : Deletion::kKept;
        why = std::strerror(errno);
    } else {
        result = Deletion::kDone;
    }
    close(fd);
    return result;
}

// The room the old drives take (what deleting all of them could give), as far as it is
// needed: the sum stops once it reaches `enough`. Their sizes, not their blocks: short by a
// block a drive at most, so that a doubt keeps drives rather than deleting them.
int64_t OldDrivesSize(int dir_fd, const std::vector<Drive>& drives, const std::string& current, int64_t enough) {
    int64_t sum = 0;
    for (const Drive& d : drives) {
        if (sum >= enough) break;
        struct stat st {};
        if (d.name == current || fstatat(dir_fd, d.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
            continue;
        sum += static_cast<int64_t>(st.st_size);
    }
    return sum;
}

}  // namespace

bool MakeRoom(const std::string& dir, const std::string& current, const KeepRule& rule, SpaceProbe space,
              RoomMade& made, const RoomLimit* limit) {
    made = RoomMade{};
    std::vector<Drive> drives;
    if (!ListDrives(dir, drives, made.error)) return false;
    const int dir_fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir_fd < 0) {
        made.error = std::strerror(errno);
        return false;
    }
    KeepRule held = rule;
    bool holds = false;
    bool weighed = false;  // whether the free space asked for can be had at all
    std::vector<Drive> old;
    for (const Drive& d : drives)
        if (d.name != current) old.push_back(d);
    size_t next = 0;  // the oldest not yet tried
    for (;;) {
        DiskSpace s{};
        if (!space(dir, s)) {
            made.error = std::strerror(errno);
            break;
        }
        if (!weighed && !KeepsFree(held, s)) {
            weighed = true;
            const int64_t need = FreeNeeded(held, s);
            const int64_t most = s.free_bytes + OldDrivesSize(dir_fd, old, current, need - s.free_bytes);
            if (most < need) {
                // Deleting would lose every old drive and still not keep the rule.
                made.futile = SizeText(need) + " to keep free, and the disk would have " + SizeText(most) +
                              " with every old drive deleted";
                held.free_bytes = 0;
                held.free_percent = 0;
            }
        }
        if (RuleHolds(held, s, drives.size())) {
            holds = made.futile.empty();
            break;
        }
        if (next == old.size()) break;  // nothing old left: only the drive being written, or kept ones
        if (limit != nullptr && !made.deleted.empty() && (limit->stop->load() || MonotonicNs() >= limit->until_ns)) {
            made.more = true;
            break;
        }
        const std::string& name = old[next++].name;
        std::string why;
        const Deletion d = DeleteDrive(dir_fd, name, why);
        if (d == Deletion::kKept) {
            made.kept.push_back(name + ": " + why);
            continue;
        }
        // On the disk before the next is touched: after a power cut the directory holds every
        // drive not yet deleted, whole.
        if (d == Deletion::kDone) {
            DiskSyncCall(dir_fd, DiskSync::kAll);
            made.deleted.push_back({name, KeepsFree(held, s)});
        }
        drives.erase(std::find_if(drives.begin(), drives.end(), [&](const Drive& x) { return x.name == name; }));
    }
    close(dir_fd);
    return holds;
}

int MakeDirectories(const std::string& dir, std::string& failed) {
    // Each leading part in turn, "a", "a/b", "a/b/c": an existing one must be a directory.
    size_t end = dir.find_first_not_of('/');
    for (;;) {
        end = end == std::string::npos ? end : dir.find('/', end);
        const std::string part = dir.substr(0, end);
        if (!part.empty() && mkdir(part.c_str(), 0755) != 0) {
            const int made = errno;
            struct stat st;
            if (made != EEXIST || stat(part.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
                failed = part;
                return made != EEXIST ? made : ENOTDIR;
            }
        }
        if (end == std::string::npos) return 0;
        end = dir.find_first_not_of('/', end);
    }
}
