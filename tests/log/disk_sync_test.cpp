// What uego-log puts on the disk, seen through uego-log-seamed: a reader's output is synced
// whole before it takes its name, and an output whose sync fails never appears.
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "log/log_run.h"
#include "log/record_fixture.h"
#include "log/seamed_calls.h"

namespace {

class DiskSyncTest : public RecordTest {};

TEST_F(DiskSyncTest, AReadersOutputIsSyncedWholeBeforeItTakesItsName) {
    const std::string out = Path("drive.csv"), calls = Path("calls");
    std::string said;
    const std::vector<std::string> decode = {BuiltProgram("uego-log-seamed"), "decode", CorpusPath("drive.ucap"), "-o",
                                             out};
    ASSERT_EQ(RunTool(decode, Environment({"UEGO_SEAM_LOG=" + calls}), 10, &said), 0) << said;
    const std::vector<std::string> seen = SeamedCalls(calls);
    ASSERT_EQ(seen.size(), 1u);
    // "sync all PATH SIZE": a file beside the output, not yet under its name, with every byte.
    const std::vector<std::string> words = Split(seen[0], ' ');
    ASSERT_EQ(words.size(), 4u) << seen[0];
    EXPECT_EQ(words[1], "all");
    EXPECT_EQ(words[2].rfind(dir_ + "/", 0), 0u) << seen[0];
    EXPECT_NE(words[2], out) << "synced only once it had taken its name";
    EXPECT_EQ(words[3], std::to_string(ReadWholeFile(out).size())) << seen[0];

    // A sync that fails: the command fails, and neither the output nor its temporary is left.
    const std::string second = Path("second.csv");
    const std::vector<std::string> failing = {BuiltProgram("uego-log-seamed"), "decode", CorpusPath("drive.ucap"), "-o",
                                              second};
    said.clear();
    EXPECT_EQ(RunTool(failing, Environment({"UEGO_SEAM_SYNC_ERRNO=" + std::to_string(EIO)}), 10, &said), 1);
    EXPECT_NE(said.find("Input/output error"), std::string::npos) << said;
    EXPECT_NE(access(second.c_str(), F_OK), 0) << "the output took its name though its sync failed";
    std::string listing;
    RunTool({"ls", "-A", dir_}, Environment({}), 10, &listing);
    EXPECT_EQ(listing, "calls\ndrive.csv\n");
}

}  // namespace
