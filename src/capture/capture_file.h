// Capture files on disk: written append-only and synced, read back whole.
//
//   CreateCaptureFile(w, path, header)  makes a new file (never an existing one: EEXIST) with
//                                       permissions 0666 less the umask, and puts the header on
//                                       the disk; 0, or the errno of what failed (a file that
//                                       could not take its header is removed again). The file
//                                       is under an exclusive flock until it is closed, so that
//                                       whoever deletes old captures can tell one being written
//   BeginCaptureFile(w, path, header)   makes and locks the new file as CreateCaptureFile does,
//                                       but only encodes the header: the first sync puts it on
//                                       the disk with the directory's entry, on the writer's
//                                       thread with StartCaptureHeader or StartCaptureSync, and
//                                       its failure is that sync's. 0, or the errno of the making
//   w.enc                               where the records are encoded (capture_encoder.h)
//   SyncCaptureFile(w, time_us)         a checkpoint, then everything encoded since the last sync
//                                       appended and on the disk (fdatasync); 0 or the errno.
//                                       After a failure the file keeps what was synced before
//                                       (a torn piece is cut off again when the file system
//                                       lets us) and every later sync gives the same errno
//   StartCaptureSync(w, time_us)        the same sync, done by the writer's own thread: returns at
//                                       once, 0 (the checkpoint is encoded and the batch on its
//                                       way), EBUSY (the batch before is still on its way: nothing
//                                       done), or the errno of a failure already known
//   StartCaptureHeader(w, side)         the same for a begun file's header and what was encoded
//                                       since, without a checkpoint: the file is on the disk
//                                       without waiting for the first second
//   side (CaptureSideWork)              work done on the writer's thread beside the batch, before
//                                       or after it (the deletion of old captures, so that it
//                                       never holds up the caller either): side.run(context),
//                                       whose context the caller leaves alone until the batch is
//                                       taken back. Without a thread it is done here, in order
//   CaptureSyncBusy(w)                  a batch is on its way and not yet taken back
//   CaptureSyncDoneFd(w)                readable once that batch is done (-1 before the first)
//   TakeCaptureSync(w, error)           true when a batch handed over is done, error its errno;
//                                       false while it is on its way or when none was handed over
//   RetryCaptureSync(w, side)           after a sync failed for want of space (ENOSPC) and room
//                                       was made (or is made by side, before): the same batch
//                                       handed over again (or written here without a thread),
//                                       the file first cut back to its last whole size; 0,
//                                       EBUSY, or the errno that stands
//   WaitCaptureSync(w)                  waits for a batch on its way; the errno of a failure, or 0
//   FinishCaptureFile(w, time_us)       waits for a batch on its way, then the Ended event, a
//                                       last sync, and the file closed; 0 or the errno of the
//                                       first failure
//   CloseCaptureFile(w)                 closes without a word more (the file reads as cut short)
//   LoadCaptureFile(path, data, error)  the whole of a regular file; false with a one-line
//                                       reason (no file name): those of OpenCaptureForReading
//                                       (capture_input.h), or a read error
// Errors are errno values, so a caller can say "uego-log: FILE: No space left on device".
// Every sync goes through DiskSyncCall (disk_sync.h). The thread does nothing but append a batch
// and sync it, and the side work handed with it (an SD card's fdatasync can take seconds, which
// must not hold up the caller's reading of the line); it starts at the first StartCaptureSync
// or StartCaptureHeader and ends with the file, and where no thread can be had the sync is done
// on the caller's thread.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "capture/capture_encoder.h"

struct CaptureSyncThread;

struct CaptureSideWork {
    void (*run)(void* context) = nullptr;
    void* context = nullptr;
    bool before = false;  // before the batch is written, else after it (and its directory's sync)
};

struct CaptureWriter {
    int fd = -1;
    CaptureEncoder enc;
    off_t synced_size = 0;                          // what is on the disk and whole
    std::string path;                               // as made
    bool header_unsent = false;                     // begun: the header not yet handed over
    int failed = 0;                                 // errno of the first failure, 0 while all is well
    std::vector<uint8_t> unsent;                    // the batch that failed, kept for RetryCaptureSync
    std::unique_ptr<CaptureSyncThread> background;  // the writer's thread, once started

    CaptureWriter();
    ~CaptureWriter();  // ends the thread (waiting for its batch), leaves the file open
    CaptureWriter& operator=(CaptureWriter&& other);
};

int CreateCaptureFile(CaptureWriter& w, const std::string& path, const CaptureHeader& header);
int BeginCaptureFile(CaptureWriter& w, const std::string& path, const CaptureHeader& header);
int SyncCaptureFile(CaptureWriter& w, int64_t time_us);
int StartCaptureHeader(CaptureWriter& w, const CaptureSideWork& side = {});
int StartCaptureSync(CaptureWriter& w, int64_t time_us, const CaptureSideWork& side = {});
bool CaptureSyncBusy(const CaptureWriter& w);
int CaptureSyncDoneFd(const CaptureWriter& w);
bool TakeCaptureSync(CaptureWriter& w, int& error);
int RetryCaptureSync(CaptureWriter& w, const CaptureSideWork& side = {});
int WaitCaptureSync(CaptureWriter& w);
int FinishCaptureFile(CaptureWriter& w, int64_t time_us);
void CloseCaptureFile(CaptureWriter& w);
bool LoadCaptureFile(const std::string& path, std::vector<uint8_t>& data, std::string& error);
