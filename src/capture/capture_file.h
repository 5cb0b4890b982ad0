// Capture files on disk: written append-only and synced, read back whole.
//
//   CreateCaptureFile(w, path, header)  makes a new file (never an existing one: EEXIST) with
//                                       permissions 0666 less the umask, and puts the header on
//                                       the disk; 0, or the errno of what failed (a file that
//                                       could not take its header is removed again)
//   w.enc                               where the records are encoded (capture_encoder.h)
//   SyncCaptureFile(w, time_us)         a checkpoint, then everything encoded since the last sync
//                                       appended and on the disk (fdatasync); 0 or the errno.
//                                       After a failure the file keeps what was synced before
//                                       (a torn piece is cut off again when the file system
//                                       lets us) and every later sync gives the same errno
//   FinishCaptureFile(w, time_us)       the Ended event, a last sync, and the file closed; 0 or
//                                       the errno of the first failure
//   CloseCaptureFile(w)                 closes without a word more (the file reads as cut short)
//   LoadCaptureFile(path, data, error)  the whole of a regular file; false with a one-line
//                                       reason (no file name) for a missing path, a directory,
//                                       a device or FIFO, a read error
// Errors are errno values, so a caller can say "uego-log: FILE: No space left on device".
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "capture/capture_encoder.h"

struct CaptureWriter {
    int fd = -1;
    CaptureEncoder enc;
    off_t synced_size = 0;  // what is on the disk and whole
    int failed = 0;         // errno of the first failure, 0 while all is well
};

int CreateCaptureFile(CaptureWriter& w, const std::string& path, const CaptureHeader& header);
int SyncCaptureFile(CaptureWriter& w, int64_t time_us);
int FinishCaptureFile(CaptureWriter& w, int64_t time_us);
void CloseCaptureFile(CaptureWriter& w);
bool LoadCaptureFile(const std::string& path, std::vector<uint8_t>& data, std::string& error);
