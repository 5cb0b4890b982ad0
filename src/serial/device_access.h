// What the file system says about a device path, and whether this user may open it.
//
//   CheckDeviceAccess(path)   stat() of the path (symbolic links followed), its owner and
//                             group by name, whether this process may read and write it
//                             (access(), so ACLs count), and for its group: whether this
//                             process has it now, or the user's entry has it and this login
//                             does not yet (added to the group and not logged in again)
//   ModeText(mode)            "crw-rw----", as ls shows it
//   KindText(a)               "a character device", "a directory", "a regular file", ...
#pragma once

#include <sys/types.h>

#include <string>

struct DeviceAccess {
    bool exists = false;
    int stat_error = 0;  // errno of stat() when it does not exist (or cannot be reached)
    mode_t mode = 0;
    uid_t owner = 0;
    gid_t group = 0;
    std::string owner_name, group_name;
    bool may_open = false;        // read and write access for this process
    bool group_may_open = false;  // the mode lets the device's group read and write it
    bool in_group_now = false;    // this process has the device's group
    bool in_group_later = false;  // the user's entry lists it, this login has not got it
};

DeviceAccess CheckDeviceAccess(const std::string& path);
std::string ModeText(mode_t mode);
std::string KindText(const DeviceAccess& a);
