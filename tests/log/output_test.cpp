// The readers' output file: never the capture being read, the old file's permissions kept, a
// symbolic link written through, any valid name, nothing left behind by a stop signal.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "capture/capture_encoder.h"
#include "log_run.h"
#include "support/files.h"
#include "support/frames.h"
#include "support/process.h"

namespace {

size_t Entries(const std::string& dir) {
    return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(dir), {}));
}

mode_t Mode(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// -o naming the capture being read, by its name or through links: refused, the capture whole.
TEST(OutputTest, TheCaptureBeingReadIsNeverTheOutput) {
    Scratch scratch;
    const std::string capture = scratch.Path("drive.ucap");
    const std::string original = ReadWholeFile(CorpusPath("steady.ucap"));
    ASSERT_TRUE(WriteWholeFile(capture, original));
    ASSERT_EQ(symlink(capture.c_str(), scratch.Path("link.csv").c_str()), 0);
    ASSERT_EQ(link(capture.c_str(), scratch.Path("hard.csv").c_str()), 0);
    ASSERT_EQ(symlink(scratch.dir().c_str(), scratch.Path("dir").c_str()), 0);
    const std::vector<std::string> outputs = {capture, scratch.Path("link.csv"), scratch.Path("hard.csv"),
                                              scratch.Path("dir/drive.ucap"), scratch.dir() + "/./drive.ucap"};
    const std::vector<std::vector<std::string>> readers = {{"decode", capture, "-o"},
                                                           {"decode", capture, "--format", "mlg", "-o"},
                                                           {"plot", capture, "-o"},
                                                           {"screen", capture, "--at", "1", "-o"}};
    for (const std::string& out : outputs) {
        for (std::vector<std::string> args : readers) {
            args.push_back(out);
            SCOPED_TRACE(args[0] + " -o " + out);
            const LogRun run = RunLog(args);
            EXPECT_EQ(run.code, 1);
            EXPECT_EQ(run.err,
                      "uego-log: " + out + ": is an input being read (" + capture + "); writing it would destroy it\n");
            ASSERT_EQ(ReadWholeFile(capture), original);
            EXPECT_EQ(Entries(scratch.dir()), 4u) << "nothing left behind";
        }
    }
}

// A new output gets the mode a plain create gives; an existing one keeps its own; a symbolic
// link keeps pointing at its target, which gets the content; a hard link is said.
TEST(OutputTest, ReplacingAFileKeepsItsModeAndItsLinks) {
    Scratch scratch;
    const std::string steady = CorpusPath("steady.ucap");
    const std::string want = RunLog({"decode", steady}).out;
    const mode_t old_mask = umask(022);

    const std::string fresh = scratch.Path("fresh.csv");
    ASSERT_EQ(RunLog({"decode", steady, "-o", fresh}).code, 0);
    EXPECT_EQ(Mode(fresh), 0644u);

    const std::string secret = scratch.Path("secret.csv");
    ASSERT_TRUE(WriteWholeFile(secret, "older\n"));
    ASSERT_EQ(chmod(secret.c_str(), 0600), 0);
    ASSERT_EQ(RunLog({"decode", steady, "-o", secret}).code, 0);
    EXPECT_EQ(Mode(secret), 0600u);
    EXPECT_EQ(ReadWholeFile(secret), want);

    const std::string target = scratch.Path("target.csv"), link_path = scratch.Path("link.csv");
    ASSERT_TRUE(WriteWholeFile(target, "older\n"));
    ASSERT_EQ(symlink("target.csv", link_path.c_str()), 0);
    const LogRun through = RunLog({"decode", steady, "-o", link_path});
    ASSERT_EQ(through.code, 0) << through.err;
    struct stat st {};
    ASSERT_EQ(lstat(link_path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << "still a link";
    EXPECT_EQ(ReadWholeFile(target), want);

    ASSERT_EQ(symlink("missing/x.csv", scratch.Path("broken.csv").c_str()), 0);
    const LogRun broken = RunLog({"decode", steady, "-o", scratch.Path("broken.csv")});
    EXPECT_EQ(broken.code, 1);
    EXPECT_EQ(
        broken.err.rfind("uego-log: " + scratch.Path("broken.csv") + ": is a symbolic link that leads nowhere", 0), 0u)
        << broken.err;

    const std::string first = scratch.Path("first.csv"), second = scratch.Path("second.csv");
    ASSERT_TRUE(WriteWholeFile(first, "older\n"));
    ASSERT_EQ(link(first.c_str(), second.c_str()), 0);
    const LogRun hard = RunLog({"decode", steady, "-o", first});
    ASSERT_EQ(hard.code, 0) << hard.err;
    EXPECT_EQ(hard.err,
              "uego-log: " + first +
                  ": warning: had 2 names: this one now names the new file, the others keep the old content\n");
    EXPECT_EQ(ReadWholeFile(first), want);
    EXPECT_EQ(ReadWholeFile(second), "older\n");

    // The longest name a file system takes (255 bytes) is as good as any.
    const std::string longest = scratch.Path(std::string(251, 'd') + ".csv");
    const LogRun named = RunLog({"decode", steady, "-o", longest});
    EXPECT_EQ(named.code, 0) << named.err;
    EXPECT_EQ(ReadWholeFile(longest), want);
    umask(old_mask);
}

// A capture large enough that decoding it takes a while: 20 MB of frames a byte at a time.
std::string LargeCapture(const std::string& path) {
    CaptureEncoder e;
    CaptureHeader h;
    h.device = "/dev/ttyUSB0";
    StartCaptureEncoder(e, h);
    const std::vector<uint8_t> frame = FrameBytes(0x93, 0xDC);
    for (int64_t i = 0; e.out.size() < (20u << 20); ++i) {
        EncodeBytes(e, i * 1042, frame.data() + i % 4, 1);
        if (i % 960 == 0) EncodeCheckpoint(e, i * 1042);
    }
    WriteWholeFile(path, std::string(e.out.begin(), e.out.end()));
    return path;
}

// Stopped while writing, a reader removes its temporary file and dies of the signal.
TEST(OutputTest, AStopSignalLeavesNoTemporaryFile) {
    Scratch scratch;
    Scratch out_dir;
    const std::string capture = LargeCapture(scratch.Path("large.ucap"));
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(signal));
        const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
        const pid_t pid = Spawn({UEGO_LOG_BINARY, "decode", "--all", capture, "-o", out_dir.Path("out.csv")},
                                {SearchPathEnv()}, null, null);
        close(null);
        ASSERT_GT(pid, 0);
        // Once the temporary file has begun to fill, the run is well under way.
        bool writing = false;
        for (int i = 0; i < 20000 && !writing; ++i) {
            for (const auto& entry : std::filesystem::directory_iterator(out_dir.dir()))
                writing = writing || std::filesystem::file_size(entry.path()) > 0;
            if (!writing) std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        ASSERT_TRUE(writing);
        kill(pid, signal);
        int status = 0;
        ASSERT_TRUE(Reap(pid, 30, &status));
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << ExitText(status);
        EXPECT_EQ(Entries(out_dir.dir()), 0u) << "no temporary file, no output";
    }
}

// Time options beyond what a capture can hold are usage errors, from the one parser of them all.
TEST(OptionTest, TimesBeyondAnyCaptureAreRefused) {
    const std::string steady = CorpusPath("steady.ucap");
    Scratch scratch;
    const std::string out = scratch.Path("out.png");
    const struct {
        std::vector<std::string> args;
        const char* option;
    } kCases[] = {
        {{"plot", steady, "-o", out, "--from", "9223372036855"}, "--from"},
        {{"plot", steady, "-o", out, "--from", "1e300"}, "--from"},
        {{"plot", steady, "-o", out, "--to", "1e300"}, "--to"},
        {{"plot", steady, "-o", out, "--to", "3155760001"}, "--to"},
        {{"plot", steady, "-o", out, "--from", "999999999:00:00"}, "--from"},
        {{"screen", steady, "-o", out, "--at", "1e300"}, "--at"},
        {{"screen", steady, "-o", out, "--at", "inf"}, "--at"},
        {{"screen", steady, "-o", out, "--at", "nan"}, "--at"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.args.back());
        const LogRun run = RunLog(c.args);
        EXPECT_EQ(run.code, 2) << run.err;
        EXPECT_EQ(run.err, "uego-log " + c.args[0] + ": " + c.option +
                               " expects a time in seconds (12.5, m:ss or h:mm:ss; 100 years at most), not '" +
                               c.args.back() + "' (see uego-log " + c.args[0] + " --help)\n");
        EXPECT_FALSE(Exists(out));
    }
    // The longest span is still a time: past the end, said as such.
    const LogRun far = RunLog({"screen", steady, "-o", out, "--at", "3155760000"});
    EXPECT_EQ(far.code, 1) << far.err;
    EXPECT_NE(far.err.find("is past the end of the recording"), std::string::npos) << far.err;
}

}  // namespace
