// The simulator's pseudo-terminal, read from its device as the display reads it.
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "common/pty_port.h"
#include "support/clock.h"
#include "support/files.h"

namespace {

// Writes through a PtyPort and reads the bytes back from its device with a second descriptor, as a
// separate reader would. OpenReader, WriteAll and ReadBytes are the three steps of such a round
// trip. The tests cover what can go wrong between them: bytes altered by terminal processing, a
// hang-up when a reader leaves, remains of an earlier reader, and a line nobody empties. The
// fixture compares the open descriptors before the port was opened and after it was closed.
constexpr double kDeadlineSeconds = 5;

// O_NOCTTY keeps the device from becoming the test's controlling terminal, and O_NONBLOCK keeps a
// read from hanging when no bytes are there.
int OpenReader(const PtyPort& p) { return open(p.device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC); }

// Reads until n bytes came or the deadline passed.
std::vector<uint8_t> ReadBytes(int fd, size_t n) {
    // May end up with more than n bytes, since a read takes all that is waiting up to 512;
    // comparing the whole result therefore also catches surplus bytes that came along. On a
    // hang-up or the deadline it returns what it has.
    std::vector<uint8_t> got;
    const Clock::time_point start = Clock::now();
    while (got.size() < n && SecondsSince(start) < kDeadlineSeconds) {
        pollfd pf = {fd, POLLIN, 0};
        if (poll(&pf, 1, 100) <= 0) continue;
        if (pf.revents & (POLLHUP | POLLERR)) break;
        uint8_t buf[512];
        const ssize_t r = read(fd, buf, sizeof buf);
        if (r > 0) got.insert(got.end(), buf, buf + r);
    }
    return got;
}

void WriteAll(PtyPort& p, const std::vector<uint8_t>& bytes) {
    ASSERT_EQ(WritePtyPort(p, bytes.data(), bytes.size()), bytes.size());
}

class PtyPortTest : public ::testing::Test {
protected:
    void SetUp() override {
        descriptors_ = OpenDescriptors();
        std::string error;
        ASSERT_TRUE(OpenPtyPort(port, error)) << error;
    }
    void TearDown() override {
        ClosePtyPort(port);
        EXPECT_EQ(OpenDescriptors(), descriptors_) << "descriptors left open";
    }
    PtyPort port;

private:
    std::string descriptors_;
};

TEST_F(PtyPortTest, EveryByteValueArrivesUnaltered) {
    std::vector<uint8_t> bytes;
    // Sent after the 256 single values, because some conversions show only in a sequence, such as
    // 0x0D 0x0A or a doubled 0xFF.
    for (int i = 0; i < 256; ++i) bytes.push_back(static_cast<uint8_t>(i));
    // The values a cooked terminal would turn, eat or double.
    for (uint8_t b : {0x0D, 0x0A, 0x0D, 0x11, 0x13, 0x7F, 0xFF, 0xFF, 0x03, 0x04, 0x1A, 0x00, 0x1C, 0x15})
        bytes.push_back(b);
    const int reader = OpenReader(port);
    ASSERT_GE(reader, 0);
    WriteAll(port, bytes);
    EXPECT_EQ(ReadBytes(reader, bytes.size()), bytes);
    close(reader);
}

TEST_F(PtyPortTest, TheDeviceIsRawAt9600Baud) {
    termios t;
    ASSERT_EQ(tcgetattr(port.slave, &t), 0);
    EXPECT_EQ(cfgetispeed(&t), static_cast<speed_t>(B9600));
    EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B9600));
    EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
}

TEST_F(PtyPortTest, AReaderCanCloseAndOpenAgainWithoutAHangUp) {
    for (int round = 0; round < 3; ++round) {
        const int reader = OpenReader(port);
        ASSERT_GE(reader, 0) << "round " << round;
        // The round number makes the bytes differ each time, so leftovers of an earlier round
        // cannot pass for this one's.
        const std::vector<uint8_t> bytes = {0x22, static_cast<uint8_t>(round), 0x55};
        WriteAll(port, bytes);
        EXPECT_EQ(ReadBytes(reader, bytes.size()), bytes) << "round " << round;
        close(reader);
    }
}

// A reader that left bytes unread, the line cooked and the device marked exclusive: the next
// reader finds none of that once the port is released.
TEST_F(PtyPortTest, ReleaseLeavesNothingOfTheLastReader) {
    const int first = OpenReader(port);
    ASSERT_GE(first, 0);
    // The mark belongs to the terminal and not to this descriptor, so it can outlast close(first)
    // while port.slave holds the terminal open.
    ASSERT_EQ(ioctl(first, TIOCEXCL), 0);
    termios t;
    ASSERT_EQ(tcgetattr(first, &t), 0);
    t.c_iflag |= ICRNL | IXON;
    t.c_lflag |= ICANON;
    ASSERT_EQ(tcsetattr(first, TCSANOW, &t), 0);
    WriteAll(port, std::vector<uint8_t>(300, 0xAA));
    close(first);

    ReleasePtyPort(port);
    // Asks for the mark itself, because a privileged process could open the device in spite of it
    // and the open below would prove nothing. Starting at 1 makes an unwritten result fail.
    int exclusive = 1;
    ASSERT_EQ(ioctl(port.slave, TIOCGEXCL, &exclusive), 0);
    EXPECT_EQ(exclusive, 0);

    const int next = OpenReader(port);
    ASSERT_GE(next, 0);
    // Each byte tests a setting of the last reader: ICRNL would turn 0x0D into 0x0A, IXON would
    // swallow 0x13, and ICANON would hold back 0x22 for want of a line end.
    const std::vector<uint8_t> fresh = {0x0D, 0x13, 0x22};
    WriteAll(port, fresh);
    EXPECT_EQ(ReadBytes(next, fresh.size()), fresh);
    close(next);
}

TEST_F(PtyPortTest, AFullLineDropsInsteadOfWaiting) {
    const int reader = OpenReader(port);  // open, but never read
    ASSERT_GE(reader, 0);
    const std::vector<uint8_t> chunk(4096, 0x22);
    size_t taken = 0;
    for (int i = 0; i < 1000; ++i) taken += WritePtyPort(port, chunk.data(), chunk.size());
    EXPECT_GT(taken, 0u);
    // The loop offers 4,096,000 bytes, far more than a terminal buffers, so some must be refused.
    // A write that waited would hang here, as nobody reads.
    EXPECT_LT(taken, chunk.size() * 1000);
    close(reader);
}

}  // namespace
