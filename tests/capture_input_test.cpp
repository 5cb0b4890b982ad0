// A capture read from its file a window at a time gives what the same bytes give in memory:
// records that straddle the window, damage and zero tails found the same way, holes skipped.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "capture/capture_encoder.h"
#include "capture/capture_reader.h"
#include "support/rng.h"
#include "support/temp_dir_test.h"

namespace {

struct Item {
    CaptureRecordKind kind;
    int64_t time_us;
    size_t offset;
    std::vector<uint8_t> bytes;
    bool operator==(const Item&) const = default;
};

struct Read {
    bool ok;
    std::string error, warning;
    size_t records_end;
    int64_t end_time_us;
    bool ended;
    std::vector<Item> items;
    bool operator==(const Read&) const = default;
};

Read Walk(const CaptureView& v, bool ok, const std::string& error) {
    Read out{ok, error, v.warning, v.records_end, v.end_time_us, v.ended, {}};
    CaptureCursor c;
    CaptureRecord r;
    while (ok && NextCaptureRecord(v, c, r)) {
        Item i{r.kind, r.time_us, r.offset, {}};
        if (r.kind == CaptureRecordKind::kBytes) i.bytes.assign(r.bytes, r.bytes + r.size);
        out.items.push_back(i);
    }
    return out;
}

Read InMemory(const std::vector<uint8_t>& file) {
    CaptureView v;
    std::string error;
    const bool ok = OpenCapture(file.data(), file.size(), v, error);
    return Walk(v, ok, error);
}

Read FromFile(const std::string& path) {
    CaptureInput in;
    CaptureView v;
    std::string error;
    const bool ok = OpenCapturePath(path, in, v, error);
    Read r = Walk(v, ok, error);
    CloseCaptureInput(in);
    return r;
}

// About 5 MB: reads of every size up to the longest record, short ones between, a checkpoint
// now and then, so that records cross every window's edge.
std::vector<uint8_t> Varied() {
    Rng rng{7};
    CaptureEncoder e;
    CaptureHeader h;
    h.device = "/dev/ttyUSB0";
    StartCaptureEncoder(e, h);
    EncodeEvent(e, 0, LineEvent::kOpened);
    int64_t t = 0;
    std::vector<uint8_t> data;
    while (e.out.size() < (5u << 20)) {
        const size_t n = rng.Below(4) == 0 ? 1 + rng.Below(65535) : 1 + rng.Below(8);
        data.resize(n);
        for (uint8_t& b : data) b = rng.Byte();
        t += rng.Below(5000);
        EncodeBytes(e, t, data.data(), n);
        if (rng.Below(16) == 0) EncodeCheckpoint(e, t);
    }
    return e.out;
}

class CaptureInputTest : public TempDirTest {
protected:
    std::string Write(const std::vector<uint8_t>& bytes, off_t size = -1) {
        const std::string path = Path("c.ucap");
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        EXPECT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        if (size >= 0) {
            EXPECT_EQ(ftruncate(fd, size), 0);
        }
        close(fd);
        return path;
    }
};

TEST_F(CaptureInputTest, AFileReadsAsTheSameBytesInMemory) {
    const std::vector<uint8_t> whole = Varied();
    std::vector<uint8_t> flipped = whole;
    flipped[whole.size() / 2] ^= 0x10;  // a checkpoint then does not match
    std::vector<uint8_t> zero_tail = whole;
    zero_tail.resize(whole.size() + 70000, 0);
    std::vector<uint8_t> cut = whole;
    cut.resize(whole.size() - 3000);
    const struct {
        const char* what;
        std::vector<uint8_t> file;
    } kCases[] = {
        {"whole", whole},
        {"a flipped bit", flipped},
        {"a zero tail", zero_tail},
        {"cut short", cut},
        {"a header only", std::vector<uint8_t>(whole.begin(), whole.begin() + 60)},
        {"not a capture", std::vector<uint8_t>(100, 'x')},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        const Read memory = InMemory(c.file);
        const Read file = FromFile(Write(c.file));
        EXPECT_EQ(file.ok, memory.ok);
        EXPECT_EQ(file.error, memory.error);
        EXPECT_EQ(file.warning, memory.warning);
        EXPECT_EQ(file.records_end, memory.records_end);
        EXPECT_EQ(file.items.size(), memory.items.size());
        EXPECT_TRUE(file == memory);
    }
}

// On a 32-bit machine a file past 4 GB is refused, never read as its size modulo 4 GB (which
// made 100 GB an empty capture).
TEST_F(CaptureInputTest, AFileLargerThanThisMachineAddressesIsRefused) {
    if (sizeof(size_t) >= sizeof(off_t)) GTEST_SKIP() << "every file size fits in size_t here";
    const std::vector<uint8_t> whole = Varied();
    const Read huge = FromFile(Write(whole, off_t{100} << 30));
    EXPECT_FALSE(huge.ok);
    EXPECT_EQ(huge.error, "too large for this machine (107374182400 bytes, at most 4294967295)");
}

// A file cut after its size was taken reads short: the header is then cut short, with that
// reason, wherever the cut falls in it.
TEST_F(CaptureInputTest, AFileThatShrankAfterOpeningIsCutShort) {
    const std::vector<uint8_t> whole = Varied();
    CaptureView good;
    std::string error;
    ASSERT_TRUE(OpenCapture(whole.data(), whole.size(), good, error)) << error;
    const struct {
        const char* what;
        size_t size;
    } kCases[] = {
        {"nothing left", 0},
        {"inside the fixed fields", 20},
        {"inside the header's checksum", good.header_length - 2},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        const std::string path = Write(whole);
        CaptureInput in;
        ASSERT_TRUE(OpenCaptureInput(path, in, error)) << error;
        ASSERT_EQ(truncate(path.c_str(), static_cast<off_t>(c.size)), 0);
        CaptureView v;
        error.clear();
        EXPECT_FALSE(OpenCaptureFile(in, v, error));
        EXPECT_EQ(error, "capture cut short inside its header");
        CloseCaptureInput(in);
    }
}

// A read that fails is the reason the capture cannot be opened, wherever it fails: never a
// capture that looks cut short. A directory's descriptor in place of the file's fails every read.
TEST_F(CaptureInputTest, AReadErrorFailsTheOpeningWithItsReason) {
    const std::string path = Write(Varied());
    const struct {
        const char* what;
        bool header_read;  // the first window already read before reads start failing
    } kCases[] = {
        {"in the header", false},
        {"among the records", true},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        CaptureInput in;
        std::string error;
        ASSERT_TRUE(OpenCaptureInput(path, in, error)) << error;
        size_t got = 0;
        if (c.header_read) {
            ASSERT_NE(CaptureWindow(in, 0, 1, got), nullptr);
        }
        const int dir_fd = open(dir_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(dir_fd, 0);
        ASSERT_GE(dup2(dir_fd, in.fd), 0);
        close(dir_fd);
        CaptureView v;
        EXPECT_FALSE(OpenCaptureFile(in, v, error));
        EXPECT_EQ(error, std::strerror(EISDIR));
        CloseCaptureInput(in);
    }
}

// A hole at the end of a sparse file is zeros, and is judged without reading it; data after a
// hole is no zero tail.
TEST_F(CaptureInputTest, HolesAreZerosAndDataAfterThemIsNot) {
    const std::vector<uint8_t> whole = Varied();
    const Read sparse = FromFile(Write(whole, static_cast<off_t>(whole.size()) + (off_t{64} << 30)));
    ASSERT_TRUE(sparse.ok) << sparse.error;
    EXPECT_EQ(sparse.records_end, whole.size());
    EXPECT_NE(sparse.warning.find("the file ends in zero bytes"), std::string::npos) << sparse.warning;

    const std::string path = Write(whole, static_cast<off_t>(whole.size()) + (off_t{1} << 30));
    const int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    ASSERT_EQ(write(fd, "x", 1), 1);
    close(fd);
    const Read after = FromFile(path);
    ASSERT_TRUE(after.ok) << after.error;
    EXPECT_EQ(after.records_end, whole.size());
    EXPECT_NE(after.warning.find("not a valid record"), std::string::npos) << after.warning;
}

}  // namespace
