// The captures of a merge, placed on one clock: see merge_captures.h.
#include "log/merge/merge_captures.h"

#include <algorithm>

#include "log/common/commands.h"
#include "log/read/capture_frames.h"
#include "log/read/reader_common.h"
#include "log/record/capture_dir.h"
#include "measure/number_text.h"

namespace {

// Opens captures, works out where each lies on the wall clock and turns their frames into one
// track of readings. Place fills a PlacedCapture from a capture's header and last clock;
// PlaceCaptures and DrivesMeeting collect these and hand them to Sorted, which orders them by
// start and refuses overlaps. LoadTrack needs that order, since the first entry's start is the
// track's time zero, and it opens the files a second time to walk their frames. Failures come back
// as false, with the message already given to the user.
bool Place(const std::string& path, PlacedCapture& p, std::string& problem) {
    DecodedInput in;
    if (!OpenDecodedInput(path, in, problem)) return false;
    p.path = path;
    p.device = in.view.header.device;
    p.clock = in.view.last_clock;
    // A clock set during the drive (by the network, on a board without a real-time clock)
    // moved its start as well.
    p.start_unix_us = p.clock.wall_unix_us - p.clock.at_us;
    p.end_us = in.view.end_time_us;
    return true;
}

// The part after the last slash, "runs/a.cap" giving "a.cap"; a path without a slash is returned
// whole.
std::string Base(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Comparing neighbours is enough: once sorted by start, if no capture reaches into the next, none
// reaches into a later one either.
bool Sorted(std::vector<PlacedCapture>& placed) {
    std::stable_sort(placed.begin(), placed.end(),
                     [](const PlacedCapture& a, const PlacedCapture& b) { return a.start_unix_us < b.start_unix_us; });
    for (size_t i = 1; i < placed.size(); ++i) {
        const PlacedCapture &before = placed[i - 1], &p = placed[i];
        // Positive when the earlier one ends after this one starts: a start at 100 s with a length
        // of 60 s against a start at 150 s gives 10 s. Captures that just touch give 0 and pass.
        const int64_t overlap_us = before.start_unix_us + before.end_us - p.start_unix_us;
        if (overlap_us > 0) {
            Complain(p.path, "overlaps " + before.path + " by " + FixedText(static_cast<double>(overlap_us) / 1e6, 3) +
                                 " s on the wall clocks: a moment can take only one capture's reading");
            return false;
        }
    }
    return true;
}

}  // namespace

bool PlaceCaptures(const std::vector<std::string>& paths, std::vector<PlacedCapture>& placed) {
    placed.clear();
    for (const std::string& path : paths) {
        PlacedCapture p;
        std::string problem;
        if (!Place(path, p, problem)) {
            Complain(path, problem);
            return false;
        }
        placed.push_back(p);
    }
    return Sorted(placed);
}

bool DrivesMeeting(const std::string& dir, int64_t from_unix_us, int64_t to_unix_us,
                   std::vector<PlacedCapture>& placed) {
    placed.clear();
    std::vector<Drive> drives;
    std::string problem;
    if (!ListDrives(dir, drives, problem)) {
        Complain(dir, problem);
        return false;
    }
    for (const Drive& d : drives) {
        const std::string path = dir + "/" + d.name;
        PlacedCapture p;
        if (!Place(path, p, problem)) {
            // One unreadable drive does not stop the merge here, unlike in PlaceCaptures, where
            // the user named the file.
            Complain(path, "warning: " + problem + "; left out");
            continue;
        }
        // Both ends count as meeting, so a drive that ends exactly at from_unix_us is kept.
        if (p.start_unix_us <= to_unix_us && p.start_unix_us + p.end_us >= from_unix_us) placed.push_back(p);
    }
    if (placed.empty()) {
        Complain(dir, "no drive of the " + std::to_string(drives.size()) +
                          " there meets the ECU log's time on the wall clock");
        return false;
    }
    return Sorted(placed);
}

bool LoadTrack(const std::vector<PlacedCapture>& placed, ReadingTrack& track) {
    track = ReadingTrack{};
    // Walked, not gathered: the track keeps only the accepted frames' times and bytes.
    for (const PlacedCapture& p : placed) {
        DecodedInput in;
        if (!OpenReader(p.path, in)) return false;
        TrackPart part;
        // The part's shift onto the first capture's clock: 0 for the first, 3,600,000,000 us for
        // one that started an hour later.
        StartTrackPart(track, p.start_unix_us - placed.front().start_unix_us, part);
        FrameSink sink;
        sink.context = &part;
        // The lambdas capture nothing and reach the part through the context pointer, so part has
        // to outlive the walk.
        sink.row = [](void* c, const DecodedRow& row) {
            TrackRow(*static_cast<TrackPart*>(c), row);
            return true;
        };
        sink.offline = [](void* c, const TimeSpan& span) { TrackOffline(*static_cast<TrackPart*>(c), span); };
        if (!WalkCapture(p.path, in, sink)) return false;
        EndTrackPart(part, in.view.end_time_us);
    }
    return true;
}

// Keeps the order of placed, which is by start time, not the order on the command line.
std::vector<std::pair<std::string, std::string>> NotedCaptures(const std::vector<PlacedCapture>& placed) {
    std::vector<std::pair<std::string, std::string>> noted;
    for (const PlacedCapture& p : placed) noted.push_back({Base(p.path), p.device});
    return noted;
}
