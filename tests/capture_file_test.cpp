// Capture files on a real disk: never over another file, synced data survives the writer's
// death and a full disk, and the reader refuses what is not a regular file with a reason.
#include <fcntl.h>
#include <sys/mount.h>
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

namespace {

class CaptureFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = ::testing::TempDir() + "/uego-capture-XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir = pattern;
    }
    void TearDown() override {
        if (mounted) umount(dir.c_str());
        std::system(("rm -rf '" + dir + "'").c_str());
    }
    std::string Path(const char* leaf) const { return dir + "/" + leaf; }
    std::string dir;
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
        if (r.kind == CaptureRecordKind::Bytes) l.bytes.insert(l.bytes.end(), r.bytes, r.bytes + r.size);
    }
    return l;
}

TEST_F(CaptureFileTest, AFinishedFileReadsBackWhole) {
    const mode_t old = umask(022);
    CaptureWriter w;
    ASSERT_EQ(CreateCaptureFile(w, Path("a.cap"), Header()), 0);
    umask(old);
    const uint8_t frame[] = {0x22, 0x93, 0xDC, 0x6E};
    EncodeEvent(w.enc, 0, LineEvent::Opened);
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
        {dir, EEXIST},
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
        bool loads;          // LoadCaptureFile succeeds (OpenCapture judges the content)
        const char* error;
    };
    const Case cases[] = {
        {Path("missing"), false, "No such file or directory"},
        {dir, false, "is a directory, not a capture"},
        {Path("fifo"), false, "not a regular file"},
        {"/dev/null", false, "not a regular file"},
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
    if (mount("tmpfs", dir.c_str(), "tmpfs", 0, "size=64k") != 0) {
        GTEST_SKIP() << "cannot mount a small tmpfs here (" << std::strerror(errno) << ")";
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

}  // namespace
