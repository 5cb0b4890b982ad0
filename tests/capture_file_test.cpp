// Capture files on a real disk: never over another file, synced data survives the writer's
// death and a full disk, and the reader refuses what is not a regular file with a reason.
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "capture/capture_file.h"
#include "capture/capture_reader.h"
#include "capture/disk_sync.h"
#include "support/files.h"
#include "support/temp_dir_test.h"

namespace {

class CaptureFileTest : public TempDirTest {
protected:
    void TearDown() override {
        if (mounted) UnmountTmpfs(dir_);
        TempDirTest::TearDown();
    }
    bool mounted = false;
};

CaptureHeader Header() {
    CaptureHeader h;
    h.start_unix_us = 1767225600000000;
    h.device = "/dev/ttyUSB0";
    h.program_version = "1.1.0";
    return h;
}

struct Loaded {
    bool ok = false;
    std::string error;
    std::vector<uint8_t> data;
    CaptureView view;
    std::vector<uint8_t> bytes;  // every byte of every record, in order
};

Loaded Load(const std::string& path) {
    Loaded l;
    l.ok = LoadCaptureFile(path, l.data, l.error) && OpenCapture(l.data.data(), l.data.size(), l.view, l.error);
    CaptureCursor c;
    CaptureRecord r;
    while (l.ok && NextCaptureRecord(l.view, c, r)) {
        if (r.kind == CaptureRecordKind::kBytes) l.bytes.insert(l.bytes.end(), r.bytes, r.bytes + r.size);
    }
    return l;
}

TEST_F(CaptureFileTest, AFinishedFileReadsBackWhole) {
    const mode_t old = umask(022);
    CaptureWriter w;
    ASSERT_EQ(CreateCaptureFile(w, Path("a.cap"), Header()), 0);
    umask(old);
    const uint8_t frame[] = {0x22, 0x93, 0xDC, 0x6E};
    EncodeEvent(w.enc, 0, LineEvent::kOpened);
    EncodeBytes(w.enc, 1000, frame, 4);
    ASSERT_EQ(SyncCaptureFile(w, 2000), 0);
    EncodeBytes(w.enc, 3000, frame, 4);
    ASSERT_EQ(FinishCaptureFile(w, 4000), 0);

    struct stat st;
    ASSERT_EQ(stat(Path("a.cap").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
    const Loaded l = Load(Path("a.cap"));
    ASSERT_TRUE(l.ok) << l.error;
    EXPECT_EQ(l.view.warning, "");
    EXPECT_TRUE(l.view.ended);
    EXPECT_EQ(l.view.end_time_us, 4000);
    EXPECT_EQ(l.view.header.device, "/dev/ttyUSB0");
    EXPECT_EQ(l.bytes, std::vector<uint8_t>({0x22, 0x93, 0xDC, 0x6E, 0x22, 0x93, 0xDC, 0x6E}));
}

// What a writer killed (kill -9) leaves: everything up to its last sync, and nothing unsynced.
TEST_F(CaptureFileTest, AWriterThatDiesLeavesEverythingItSynced) {
    CaptureWriter w;
    ASSERT_EQ(CreateCaptureFile(w, Path("b.cap"), Header()), 0);
    const uint8_t b[] = {1, 2, 3};
    EncodeBytes(w.enc, 10, b, 3);
    ASSERT_EQ(SyncCaptureFile(w, 20), 0);
    EncodeBytes(w.enc, 30, b, 3);  // never synced
    CloseCaptureFile(w);
    const Loaded l = Load(Path("b.cap"));
    ASSERT_TRUE(l.ok) << l.error;
    EXPECT_EQ(l.view.warning, "");
    EXPECT_FALSE(l.view.ended);
    EXPECT_EQ(l.bytes, std::vector<uint8_t>({1, 2, 3}));
}

TEST_F(CaptureFileTest, NeverOverwritesAndSaysWhyItCannotCreate) {
    std::ofstream(Path("taken")) << "keep me";
    struct Case {
        std::string path;
        int err;
    };
    const Case cases[] = {
        {Path("taken"), EEXIST},
        {Path("no-such-dir/x.cap"), ENOENT},
        {dir_, EEXIST},
    };
    for (const Case& c : cases) {
        CaptureWriter w;
        EXPECT_EQ(CreateCaptureFile(w, c.path, Header()), c.err) << c.path;
        EXPECT_EQ(w.fd, -1);
    }
    std::ifstream in(Path("taken"));
    std::string content;
    std::getline(in, content);
    EXPECT_EQ(content, "keep me");
}

TEST_F(CaptureFileTest, LoadingSaysWhatIsWrongWithThePath) {
    ASSERT_EQ(mkfifo(Path("fifo").c_str(), 0600), 0);
    std::ofstream(Path("empty"));
    struct Case {
        std::string path;
        bool loads;  // LoadCaptureFile succeeds (OpenCapture judges the content)
        const char* error;
    };
    const Case cases[] = {
        {Path("missing"), false, "No such file or directory"}, {dir_, false, "is a directory, not a capture"},
        {Path("fifo"), false, "not a regular file"},           {"/dev/null", false, "not a regular file"},
        {Path("empty"), true, "empty file, not a capture"},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> data;
        std::string error;
        EXPECT_EQ(LoadCaptureFile(c.path, data, error), c.loads) << c.path;
        const Loaded l = Load(c.path);
        EXPECT_FALSE(l.ok) << c.path;
        EXPECT_EQ(l.error, c.error) << c.path;
    }
}

// A full disk: the sync that does not fit fails with ENOSPC, the file keeps every sync before
// it and reads back without a warning, and the writer stays failed.
TEST_F(CaptureFileTest, AFullDiskKeepsWhatWasSynced) {
    if (const std::string why = MountTmpfs(dir_, "64k"); !why.empty()) {
        GTEST_SKIP() << why;
    }
    mounted = true;
    CaptureWriter w;
    ASSERT_EQ(CreateCaptureFile(w, Path("full.cap"), Header()), 0);
    std::vector<uint8_t> synced;
    std::vector<uint8_t> chunk(1000);
    int err = 0;
    int64_t t = 0;
    for (int i = 0; i < 200 && err == 0; ++i) {
        for (size_t k = 0; k < chunk.size(); ++k) chunk[k] = static_cast<uint8_t>(i + k);
        EncodeBytes(w.enc, t += 1000, chunk.data(), chunk.size());
        err = SyncCaptureFile(w, t);
        if (err == 0) synced.insert(synced.end(), chunk.begin(), chunk.end());
    }
    ASSERT_EQ(err, ENOSPC);
    EXPECT_GT(synced.size(), 0u);
    EXPECT_EQ(SyncCaptureFile(w, t + 1), ENOSPC);
    EXPECT_EQ(FinishCaptureFile(w, t + 2), ENOSPC);
    const Loaded l = Load(Path("full.cap"));
    ASSERT_TRUE(l.ok) << l.error;
    EXPECT_EQ(l.view.warning, "");
    EXPECT_EQ(l.bytes, synced);

    // No room even for a header: no file is left behind.
    CaptureWriter second;
    EXPECT_EQ(CreateCaptureFile(second, Path("none.cap"), Header()), ENOSPC);
    EXPECT_NE(access(Path("none.cap").c_str(), F_OK), 0);
}

// The syncs as the seam saw them: what was asked, and the file's size at that moment, so that a
// test sees what had been written by then. gate, when set, holds each sync until a byte can be
// read from it; answer, when set, fails each sync with it.
struct SeenSync {
    DiskSync how;
    off_t size;
    bool directory;
};
struct SyncSeam {
    std::vector<SeenSync> seen;
    int answer = 0;
    int gate = -1;
};
SyncSeam seam;

int SeenSyncCall(int fd, DiskSync how) {
    struct stat st {};
    fstat(fd, &st);
    seam.seen.push_back({how, st.st_size, S_ISDIR(st.st_mode)});
    char go;
    if (seam.gate >= 0 && read(seam.gate, &go, 1) != 1) return -1;
    if (seam.answer != 0) {
        errno = seam.answer;
        return -1;
    }
    return 0;
}

struct SeamedSyncs {
    DiskSyncFn saved = DiskSyncCall;
    SeamedSyncs() {
        seam = SyncSeam{};
        DiskSyncCall = SeenSyncCall;
    }
    ~SeamedSyncs() { DiskSyncCall = saved; }
};

off_t SizeOf(const std::string& path) {
    struct stat st {};
    stat(path.c_str(), &st);
    return st.st_size;
}

// Syncs the writer, on the caller's thread or on the writer's own; the errno it reports.
int SyncAs(CaptureWriter& w, bool background, int64_t time_us) {
    if (!background) return SyncCaptureFile(w, time_us);
    const int started = StartCaptureSync(w, time_us);
    if (started != 0) return started;
    pollfd p = {CaptureSyncDoneFd(w), POLLIN, 0};
    EXPECT_EQ(poll(&p, 1, 5000), 1) << "the writer's thread never said it was done";
    int error = -1;
    EXPECT_TRUE(TakeCaptureSync(w, error));
    return error;
}

// Each sync sees everything written before it, and only a sync that went well is reported so;
// one that failed leaves the file at the size of the last good one.
TEST_F(CaptureFileTest, EverySyncComesAfterItsWritesAndBeforeSuccessIsSaid) {
    for (const bool background : {false, true}) {
        SCOPED_TRACE(background ? "on the writer's thread" : "on the caller's thread");
        SeamedSyncs syncs;
        const std::string path = Path(background ? "bg.cap" : "fg.cap");
        CaptureWriter w;
        ASSERT_EQ(CreateCaptureFile(w, path, Header()), 0);
        ASSERT_EQ(seam.seen.size(), 2u) << "the header, then its directory";
        EXPECT_EQ(seam.seen[0].size, SizeOf(path));
        EXPECT_FALSE(seam.seen[0].directory);
        EXPECT_TRUE(seam.seen[1].directory);
        const uint8_t frame[] = {0x22, 0x93, 0xDC, 0x6E};
        for (int64_t t = 1000; t <= 3000; t += 1000) {
            EncodeBytes(w.enc, t, frame, 4);
            const size_t before = seam.seen.size();
            ASSERT_EQ(SyncAs(w, background, t + 500), 0);
            ASSERT_EQ(seam.seen.size(), before + 1) << "no sync for this batch";
            EXPECT_EQ(seam.seen.back().how, DiskSync::kData);
            EXPECT_EQ(seam.seen.back().size, SizeOf(path)) << "synced before all was written";
        }
        const off_t good = SizeOf(path);
        seam.answer = EIO;
        EncodeBytes(w.enc, 4000, frame, 4);
        EXPECT_EQ(SyncAs(w, background, 4500), EIO);
        EXPECT_EQ(SizeOf(path), good) << "the batch that failed was not cut off";
        EXPECT_EQ(FinishCaptureFile(w, 5000), EIO);
        seam.answer = 0;
        const Loaded l = Load(path);
        ASSERT_TRUE(l.ok) << l.error;
        EXPECT_EQ(l.view.warning, "");
        EXPECT_EQ(l.bytes.size(), 12u);
    }
}

// A begun file is made at once and its header left to the writer's thread: the header's sync,
// then its directory's, then the side work (what the recorder deletes to make room) after them,
// or before the batch when asked so; nothing is synced on the caller's thread.
TEST_F(CaptureFileTest, ABegunFilesHeaderGoesToTheDiskOnTheWritersThreadWithTheSideWork) {
    SeamedSyncs syncs;
    const std::string path = Path("begun.cap");
    CaptureWriter w;
    ASSERT_EQ(BeginCaptureFile(w, path, Header()), 0);
    EXPECT_EQ(SizeOf(path), 0);
    EXPECT_TRUE(seam.seen.empty()) << "synced on the caller's thread";
    struct Side {
        size_t syncs_seen = 0;
        int runs = 0;
    } side;
    auto note = [](void* c) {
        Side& s = *static_cast<Side*>(c);
        s.syncs_seen = seam.seen.size();
        ++s.runs;
    };
    ASSERT_EQ(StartCaptureHeader(w, {note, &side, false}), 0);
    pollfd p = {CaptureSyncDoneFd(w), POLLIN, 0};
    ASSERT_EQ(poll(&p, 1, 5000), 1);
    int error = -1;
    ASSERT_TRUE(TakeCaptureSync(w, error));
    EXPECT_EQ(error, 0);
    ASSERT_EQ(seam.seen.size(), 2u) << "the header, then its directory";
    EXPECT_FALSE(seam.seen[0].directory);
    EXPECT_TRUE(seam.seen[1].directory);
    EXPECT_EQ(side.runs, 1);
    EXPECT_EQ(side.syncs_seen, 2u) << "the side work ran before the header was on the disk";

    const uint8_t a[] = {1, 2, 3};
    EncodeBytes(w.enc, 1000, a, 3);
    ASSERT_EQ(StartCaptureSync(w, 1500, {note, &side, true}), 0);
    ASSERT_EQ(poll(&p, 1, 5000), 1);
    ASSERT_TRUE(TakeCaptureSync(w, error));
    EXPECT_EQ(side.runs, 2);
    EXPECT_EQ(side.syncs_seen, 2u) << "asked before the batch, it ran after it";
    EXPECT_EQ(seam.seen.size(), 3u) << "the directory is synced with the header only";
    EXPECT_EQ(FinishCaptureFile(w, 2000), 0);
    const Loaded l = Load(path);
    ASSERT_TRUE(l.ok) << l.error;
    EXPECT_TRUE(l.view.ended);
    EXPECT_EQ(l.bytes, std::vector<uint8_t>({1, 2, 3}));
}

// A failed sync whose "done" the caller has not taken yet (its tick came first): the next sync
// reports the failure instead of handing over a batch, even when the disk would take that one,
// so that no second of the drive goes missing unsaid between two that were written.
TEST_F(CaptureFileTest, AFailureNotYetTakenIsReportedByTheNextSync) {
    SeamedSyncs syncs;
    const std::string path = Path("failed.cap");
    CaptureWriter w;
    ASSERT_EQ(CreateCaptureFile(w, path, Header()), 0);
    const uint8_t a[] = {1, 2, 3}, b[] = {4, 5}, c[] = {6};
    EncodeBytes(w.enc, 1000, a, 3);
    ASSERT_EQ(SyncAs(w, true, 1500), 0);
    const off_t good = SizeOf(path);
    seam.answer = EIO;
    EncodeBytes(w.enc, 2000, b, 2);
    ASSERT_EQ(StartCaptureSync(w, 2500), 0);
    pollfd p = {CaptureSyncDoneFd(w), POLLIN, 0};
    ASSERT_EQ(poll(&p, 1, 5000), 1) << "the writer's thread never said it was done";
    seam.answer = 0;  // the disk would take the next batch
    const size_t syncs_before = seam.seen.size();
    EncodeBytes(w.enc, 3000, c, 1);
    EXPECT_EQ(StartCaptureSync(w, 3500), EIO);
    EXPECT_EQ(seam.seen.size(), syncs_before) << "a batch was handed over after the failure";
    EXPECT_EQ(FinishCaptureFile(w, 4000), EIO);
    EXPECT_EQ(SizeOf(path), good);
    const Loaded l = Load(path);
    ASSERT_TRUE(l.ok) << l.error;
    EXPECT_EQ(l.bytes, std::vector<uint8_t>({1, 2, 3}));
}

// Room made after a full disk (another file deleted), the batch that did not fit is written
// again and the writing goes on: nothing lost, nothing doubled, the checkpoints all match.
TEST_F(CaptureFileTest, AfterAFullDiskTheBatchIsWrittenAgainOnceThereIsRoom) {
    if (const std::string why = MountTmpfs(dir_, "64k"); !why.empty()) {
        GTEST_SKIP() << why;
    }
    mounted = true;
    for (const bool background : {false, true}) {
        SCOPED_TRACE(background ? "on the writer's thread" : "on the caller's thread");
        {
            std::ofstream ballast(Path("ballast"), std::ios::binary);
            ballast << std::string(40000, 'x');
        }
        const std::string path = Path(background ? "bg.cap" : "fg.cap");
        CaptureWriter w;
        ASSERT_EQ(CreateCaptureFile(w, path, Header()), 0);
        std::vector<uint8_t> sent;
        std::vector<uint8_t> chunk(1000);
        int err = 0, full = 0;
        int64_t t = 0;
        for (int i = 0; i < 40; ++i) {
            for (size_t k = 0; k < chunk.size(); ++k) chunk[k] = static_cast<uint8_t>(i * 7 + k);
            EncodeBytes(w.enc, t += 1000, chunk.data(), chunk.size());
            sent.insert(sent.end(), chunk.begin(), chunk.end());
            err = SyncAs(w, background, t);
            if (err == ENOSPC) {
                ++full;
                ASSERT_EQ(unlink(Path("ballast").c_str()), 0);
                err = RetryCaptureSync(w);
                if (background && err == 0) err = WaitCaptureSync(w);
            }
            ASSERT_EQ(err, 0) << std::strerror(err);
        }
        EXPECT_EQ(full, 1) << "the disk never filled: the test shows nothing";
        ASSERT_EQ(FinishCaptureFile(w, t + 1), 0);
        const Loaded l = Load(path);
        ASSERT_TRUE(l.ok) << l.error;
        EXPECT_EQ(l.view.warning, "");
        EXPECT_TRUE(l.view.ended);
        EXPECT_EQ(l.bytes, sent);
        unlink(path.c_str());
    }
}

// A sync held up (an SD card can take seconds) leaves the caller free to go on encoding; the
// batch after it waits its turn and nothing is lost or reordered.
TEST_F(CaptureFileTest, ASlowSyncNeverHoldsUpTheWritersCaller) {
    SeamedSyncs syncs;
    CaptureWriter w;
    ASSERT_EQ(CreateCaptureFile(w, Path("slow.cap"), Header()), 0);
    int gate[2];
    ASSERT_EQ(pipe(gate), 0);
    seam.gate = gate[0];
    const uint8_t a[] = {1, 2, 3}, b[] = {4, 5};
    EncodeBytes(w.enc, 1000, a, 3);
    ASSERT_EQ(StartCaptureSync(w, 1500), 0) << "returned only once the sync was done";
    EncodeBytes(w.enc, 2000, b, 2);
    EXPECT_EQ(StartCaptureSync(w, 2500), EBUSY);
    int error = -1;
    EXPECT_FALSE(TakeCaptureSync(w, error));
    pollfd p = {CaptureSyncDoneFd(w), POLLIN, 0};
    EXPECT_EQ(poll(&p, 1, 0), 0) << "said done while the sync is held";

    ASSERT_EQ(write(gate[1], "gg", 2), 2);  // this sync, and Finish's
    EXPECT_EQ(poll(&p, 1, 5000), 1);
    EXPECT_TRUE(TakeCaptureSync(w, error));
    EXPECT_EQ(error, 0);
    EXPECT_EQ(FinishCaptureFile(w, 3000), 0);
    seam.gate = -1;
    close(gate[0]);
    close(gate[1]);
    const Loaded l = Load(Path("slow.cap"));
    ASSERT_TRUE(l.ok) << l.error;
    EXPECT_TRUE(l.view.ended);
    EXPECT_EQ(l.bytes, std::vector<uint8_t>({1, 2, 3, 4, 5}));
}

}  // namespace
