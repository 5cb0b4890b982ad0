// The bridge's reading on a clock of the test's own: the display's byte time-out to the
// nanosecond, a frame cut by a silence, the last accepted frame kept; and each frame layout
// read back byte by byte as its receivers read it, from the same reading.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "log/bridge/bridge_reading.h"
#include "log/bridge/can_frame.h"
#include "log/bridge/realdash_frame.h"
#include "support/files.h"
#include "support/frames.h"

namespace {

constexpr int64_t kMs = 1000000;
// The display's read gives up after 10 ticks of the PC's timer: 10 x 65536 / 1193182 s.
constexpr int64_t kTimeoutNs = (10LL * 65536 * 1000000000 + 1193182 - 1) / 1193182;

void Feed(BridgeLine& l, const std::vector<uint8_t>& bytes, int64_t at_ns) {
    for (uint8_t b : bytes) HearBridgeByte(l, b, at_ns);
}

TEST(BridgeReadingTest, OfflineExactlyWhenTheDisplaysReadGivesUp) {
    BridgeLine l;
    EXPECT_FALSE(BridgeReadingAt(l, 0).online) << "before any byte";
    Feed(l, FrameBytes(147, 200), 1000 * kMs);
    const int64_t last = 1000 * kMs;
    EXPECT_TRUE(BridgeReadingAt(l, last + kTimeoutNs).online);
    EXPECT_FALSE(BridgeReadingAt(l, last + kTimeoutNs + 1).online);
    EXPECT_EQ(BridgeOfflineAtNs(l, last), last + kTimeoutNs + 1);
    EXPECT_EQ(BridgeOfflineAtNs(l, last + kTimeoutNs + 1), kBridgeNever);
    const BridgeReading off = BridgeReadingAt(l, last + kTimeoutNs + 1);
    EXPECT_FALSE(off.valid);
    EXPECT_EQ(off.supply_tenths, 0);
    EXPECT_EQ(off.lambda_e4, 0);
}

TEST(BridgeReadingTest, AFrameBegunBeforeASilenceIsCutAndTheLastGoodOneKept) {
    BridgeLine l;
    Feed(l, FrameBytes(130, 200), 0);
    // 22 96 before the silence and C8 F9 after it pass the checksum side by side; the display's
    // read timed out between them, so no frame 15.0 is taken.
    const std::vector<uint8_t> torn = FrameBytes(150, 200);
    Feed(l, {torn[0], torn[1]}, 10 * kMs);
    Feed(l, {torn[2], torn[3]}, 10 * kMs + kTimeoutNs + 1);
    const BridgeReading r = BridgeReadingAt(l, 10 * kMs + kTimeoutNs + 1);
    EXPECT_TRUE(r.online);
    EXPECT_EQ(r.afr_tenths, 130);
    // The same halves without the silence are the frame.
    Feed(l, {torn[0], torn[1]}, 2000 * kMs);
    Feed(l, {torn[2], torn[3]}, 2000 * kMs + kTimeoutNs);
    EXPECT_EQ(BridgeReadingAt(l, 2000 * kMs + kTimeoutNs).afr_tenths, 150);
}

TEST(BridgeReadingTest, OnlineBeforeTheFirstFrameThereIsNoMixture) {
    BridgeLine l;
    Feed(l, {0x01, 0x02, 0x03}, 0);
    const BridgeReading r = BridgeReadingAt(l, 0);
    EXPECT_TRUE(r.online);
    EXPECT_FALSE(r.valid);
    EXPECT_FALSE(r.warming);
    EXPECT_EQ(r.lambda_e4, 0);
}

// One reading, every layout, read as its receivers read them.
TEST(BridgeReadingTest, EachLayoutCarriesTheSameReading) {
    struct Case {
        uint8_t afr;
        int afr_e2, lambda_e3, lambda_e4;
    };
    // Lambda of the limited ratio, rounded: 14.7 is 1.0000, 22.0 (also from 25.0) 1.4966.
    const Case cases[] = {{147, 1470, 1000, 10000},
                          {113, 1130, 769, 7687},
                          {60, 1000, 680, 6803},
                          {250, 2200, 1497, 14966},
                          {148, 1480, 1007, 10068}};
    for (const Case& c : cases) {
        BridgeLine l;
        Feed(l, FrameBytes(c.afr, 204), 0);
        const BridgeReading r = BridgeReadingAt(l, 0);
        const CanFrame aem = EncodeCanFrame(CanFormat::kAemnet, 5, r);
        EXPECT_EQ(aem.id, 0x185u);
        EXPECT_TRUE(aem.extended);
        EXPECT_EQ(aem.data[0] << 8 | aem.data[1], c.lambda_e4) << int(c.afr);
        EXPECT_EQ(aem.data[4], 128) << "raw 204 is 12.8 V";
        EXPECT_EQ(aem.data[6], 0x80);
        EXPECT_EQ(aem.data[7], 0);
        const CanFrame rus = EncodeCanFrame(CanFormat::kRusefi, 5, r);
        EXPECT_EQ(rus.id, 0x19Au);
        EXPECT_FALSE(rus.extended);
        EXPECT_EQ(rus.data[0], 0xA0);
        EXPECT_EQ(rus.data[1], 1);
        EXPECT_EQ(rus.data[2] | rus.data[3] << 8, c.lambda_e4) << int(c.afr);
        uint8_t dash[kRealDashFrameSize];
        EncodeRealDashFrame(0x0C80, r, dash);
        EXPECT_EQ(std::vector<uint8_t>(dash, dash + 8),
                  (std::vector<uint8_t>{0x44, 0x33, 0x22, 0x11, 0x80, 0x0C, 0, 0}));
        EXPECT_EQ(dash[8] | dash[9] << 8, c.afr_e2) << int(c.afr);
        EXPECT_EQ(dash[10] | dash[11] << 8, c.lambda_e3) << int(c.afr);
        EXPECT_EQ(dash[12] | dash[13] << 8, 1280);
        EXPECT_EQ(dash[14], 1);
    }
}

TEST(BridgeReadingTest, WarmingUpAndOfflineAreFlaggedWithoutAMixture) {
    BridgeLine l;
    Feed(l, FrameBytes(0xFE, 200), 0);
    const BridgeReading warm = BridgeReadingAt(l, 0);
    const BridgeReading off = BridgeReadingAt(l, kTimeoutNs + 1);
    uint8_t dash[kRealDashFrameSize];
    EncodeRealDashFrame(1, warm, dash);
    EXPECT_EQ(std::vector<uint8_t>(dash + 8, dash + 16), (std::vector<uint8_t>{0, 0, 0, 0, 0xE2, 0x04, 2, 0}));
    EncodeRealDashFrame(1, off, dash);
    EXPECT_EQ(std::vector<uint8_t>(dash + 8, dash + 16), (std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 4, 0}));
    const CanFrame aem_warm = EncodeAemnetFrame(0, warm), aem_off = EncodeAemnetFrame(0, off);
    EXPECT_EQ(std::vector<uint8_t>(aem_warm.data, aem_warm.data + 8), (std::vector<uint8_t>{0, 0, 0, 0, 125, 0, 0, 0}));
    EXPECT_EQ(std::vector<uint8_t>(aem_off.data, aem_off.data + 8), (std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 0, 0x40}));
    const CanFrame rus_warm = EncodeRusefiFrame(0, warm);
    EXPECT_EQ(rus_warm.data[1], 0);
    EXPECT_EQ(rus_warm.data[2] | rus_warm.data[3], 0);
}

// The channel description the package ships, applied as the dash applies it (offset, length,
// little-endian, start bit and bit count, the conversion V/N), gives the display's numbers.
TEST(BridgeReadingTest, TheDashsChannelDescriptionReadsTheStream) {
    const std::string xml = ReadWholeFile(UEGO_SOURCE_DIR "/packaging/realdash/uego.xml");
    ASSERT_NE(xml.find("<RealDashCAN version=\"2\">"), std::string::npos);
    ASSERT_NE(xml.find("<frame id=\"0x0C80\" endianess=\"little\">"), std::string::npos);
    BridgeLine l;
    Feed(l, FrameBytes(147, 200), 0);
    uint8_t dash[kRealDashFrameSize];
    EncodeRealDashFrame(kRealDashDefaultId, BridgeReadingAt(l, 0), dash);
    const uint8_t* data = dash + 8;
    std::map<std::string, double> got;
    const std::regex value("<value name=\"([^\"]+)\"[^>]*? offset=\"(\\d+)\" length=\"(\\d+)\"([^>]*)>");
    for (std::sregex_iterator it(xml.begin(), xml.end(), value), end; it != end; ++it) {
        const int offset = std::stoi((*it)[2]), length = std::stoi((*it)[3]);
        const std::string rest = (*it)[4];
        ASSERT_LE(offset + length, 8) << (*it)[1];
        double v = 0;
        for (int i = length - 1; i >= 0; --i) v = v * 256 + data[offset + i];
        std::smatch m;
        if (std::regex_search(rest, m, std::regex("startbit=\"(\\d+)\" bitcount=\"(\\d+)\"")))
            v = (static_cast<int>(v) >> std::stoi(m[1])) & ((1 << std::stoi(m[2])) - 1);
        if (std::regex_search(rest, m, std::regex("conversion=\"V/(\\d+)\""))) v /= std::stoi(m[1]);
        got[(*it)[1]] = v;
    }
    const std::map<std::string, double> want = {{"UEGO: AFR", 14.7}, {"UEGO: Lambda", 1.0},   {"UEGO: Supply", 12.5},
                                                {"UEGO: Valid", 1},  {"UEGO: Warming up", 0}, {"UEGO: Offline", 0}};
    ASSERT_EQ(got.size(), want.size());
    for (const auto& [name, v] : want) EXPECT_NEAR(got[name], v, 1e-9) << name;
}

}  // namespace
