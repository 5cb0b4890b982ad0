// Whether other programs have a device open, counted from the kernel's notices of each open
// and close of its inode (inotify), whatever path they used to reach it (a symbolic link too).
// A file shared by fork or dup counts once; O_PATH handles do not count.
//
//   WatchDeviceUsers(u, path, error)   counts from now on: opens made before are not seen
//   UpdateDeviceUsers(u)               takes the notices that came since the last call
//   DeviceInUse(u)                     some other open file holds the device, or the count is
//                                      not known (notices unavailable or lost): assume in use
//   StopDeviceUsers(u)                 stops watching
#pragma once

#include <string>

struct DeviceUsers {
    int fd = -1;         // the inotify instance
    int open_files = 0;  // opened since the watch began and not yet closed
    bool known = false;  // open_files can be trusted
};

bool WatchDeviceUsers(DeviceUsers& u, const std::string& path, std::string& error);
void UpdateDeviceUsers(DeviceUsers& u);
bool DeviceInUse(const DeviceUsers& u);
void StopDeviceUsers(DeviceUsers& u);
