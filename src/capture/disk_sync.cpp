// The programs' file syncs: see disk_sync.h.
#include "capture/disk_sync.h"

#include <unistd.h>

namespace {

int SyncToDisk(int fd, DiskSync how) { return how == DiskSync::kData ? fdatasync(fd) : fsync(fd); }

}  // namespace

DiskSyncFn DiskSyncCall = SyncToDisk;
