// The one way the programs put a file on the disk: every sync of the recorder's capture and of
// the readers' outputs goes through DiskSyncCall, so that a test can see when a sync happens
// (and what was written by then), make it slow as an SD card's is, or make it fail.
//
//   DiskSyncCall(fd, how)   by default fdatasync (kData) or fsync (kAll); 0, or -1 with errno
#pragma once

#include <cstdint>

enum class DiskSync : uint8_t { kData, kAll };

using DiskSyncFn = int (*)(int fd, DiskSync how);
extern DiskSyncFn DiskSyncCall;
