// What the file system says about a device path: see device_access.h.
#include "serial/device_access.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace {

// Turns one stat() of a path into a record of its owner, kind and access rights, and words parts
// of that record for messages. Group membership is asked of the running process first and of the
// user database only if that says no, which tells a missing membership from one that needs a new
// login. Ids without a database entry appear as plain numbers.
std::string UserName(uid_t uid) {
    const passwd* p = getpwuid(uid);
    return p != nullptr ? p->pw_name : std::to_string(uid);
}

std::string GroupName(gid_t gid) {
    const group* g = getgrgid(gid);
    return g != nullptr ? g->gr_name : std::to_string(gid);
}

bool ProcessHasGroup(gid_t gid) {
    // Checked apart, since getgroups() need not list the effective group.
    if (getegid() == gid) return true;
    const int n = getgroups(0, nullptr);
    if (n <= 0) return false;
    std::vector<gid_t> groups(static_cast<size_t>(n));
    const int got = getgroups(n, groups.data());
    for (int i = 0; i < got; ++i)
        if (groups[static_cast<size_t>(i)] == gid) return true;
    return false;
}

// The groups the user database gives this user at the next login.
bool UserEntryHasGroup(gid_t gid) {
    const passwd* p = getpwuid(getuid());
    if (p == nullptr) return false;
    int n = 64;
    std::vector<gid_t> groups;
    for (int tries = 0; tries < 4; ++tries) {
        groups.resize(static_cast<size_t>(n));
        // When the array is too small this returns -1 and puts the needed count in n, so the next
        // round's resize fits: with 100 groups, 64 fails and 100 succeeds.
        if (getgrouplist(p->pw_name, p->pw_gid, groups.data(), &n) >= 0) {
            for (int i = 0; i < n; ++i)
                if (groups[static_cast<size_t>(i)] == gid) return true;
            return false;
        }
    }
    return false;
}

}  // namespace

DeviceAccess CheckDeviceAccess(const std::string& path) {
    DeviceAccess a;
    struct stat st;
    if (stat(path.c_str(), &st) != 0) {
        a.stat_error = errno;
        return a;
    }
    a.exists = true;
    a.mode = st.st_mode;
    a.owner = st.st_uid;
    a.group = st.st_gid;
    a.owner_name = UserName(st.st_uid);
    a.group_name = GroupName(st.st_gid);
    a.may_open = access(path.c_str(), R_OK | W_OK) == 0;
    // Both bits must be set: 0660 passes, 0640 does not.
    a.group_may_open = (st.st_mode & (S_IRGRP | S_IWGRP)) == (S_IRGRP | S_IWGRP);
    a.in_group_now = ProcessHasGroup(st.st_gid);
    a.in_group_later = !a.in_group_now && UserEntryHasGroup(st.st_gid);
    return a;
}

std::string ModeText(mode_t mode) {
    std::string s = S_ISCHR(mode)    ? "c"
                    : S_ISDIR(mode)  ? "d"
                    : S_ISBLK(mode)  ? "b"
                    : S_ISLNK(mode)  ? "l"
                    : S_ISFIFO(mode) ? "p"
                    : S_ISSOCK(mode) ? "s"
                                     : "-";
    const char* letters = "rwxrwxrwx";
    // The mask moves from owner read (0400) down to others' execute (0001), so 0660 gives
    // "rw-rw----".
    for (int i = 0; i < 9; ++i) s += (mode & (0400 >> i)) ? letters[i] : '-';
    return s;
}

std::string KindText(const DeviceAccess& a) {
    // Must come first: a missing path leaves mode 0, which would match no kind below.
    if (!a.exists) return "missing";
    if (S_ISCHR(a.mode)) return "a character device";
    if (S_ISDIR(a.mode)) return "a directory";
    if (S_ISREG(a.mode)) return "a regular file";
    if (S_ISBLK(a.mode)) return "a block device";
    if (S_ISFIFO(a.mode)) return "a pipe";
    if (S_ISSOCK(a.mode)) return "a socket";
    return "not a device";
}
