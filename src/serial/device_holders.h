// Which processes hold a device open, read from /proc: every /proc/PID/fd entry that leads to
// the same device (same st_rdev), whatever name it was opened under.
//
//   FindDeviceHolders(path)   the holders other than this process; complete is false when some
//                             process's descriptors could not be read (another user's, when we
//                             are not root), so an empty list then proves nothing
//   FindLockHolders(path)     the processes holding a lock on it (/proc/locks), such as a
//                             display that took the line: more to the point than every opener
//                             when a lock is what refused us
//   HoldersText(h)            "pid 1234 (uego-display)", "pid 1 (a), pid 2 (b)", or "" if none
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

struct DeviceHolder {
    pid_t pid;
    std::string command;  // /proc/PID/comm
};

struct DeviceHolders {
    std::vector<DeviceHolder> found;
    bool complete = true;
};

DeviceHolders FindDeviceHolders(const std::string& path);
DeviceHolders FindLockHolders(const std::string& path);
std::string HoldersText(const DeviceHolders& h);
