// The captures merge takes the display's readings from, one drive or several, each placed on
// the first one's clock by the wall clocks (each capture's as last set while recording).
//
//   PlacedCapture                  a capture's path, device and span on the wall clock
//   PlaceCaptures(paths, placed)   each opened (nothing of it held), sorted by its start on the
//                                  wall clock; false after one line when one cannot be read or
//                                  two overlap (a capture named twice, say)
//   DrivesMeeting(dir, from, to, placed)  the drives of a recorder's directory (record --dir)
//                                  whose spans meet from_unix_us .. to_unix_us, placed; a drive
//                                  that cannot be read is said and left out. False after one
//                                  line when the directory cannot be listed or no drive meets
//   LoadTrack(placed, track)       their readings as one track on the first one's clock, offline
//                                  between them; false after one line when one cannot be read
//   NotedCaptures(placed)          the captures by name and device, for the header line
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "capture/capture_format.h"
#include "log/merge/merge_readings.h"

struct PlacedCapture {
    std::string path, device;
    CaptureClock clock;         // as last set
    int64_t start_unix_us = 0;  // its start on that clock
    int64_t end_us = 0;         // its length
};

bool PlaceCaptures(const std::vector<std::string>& paths, std::vector<PlacedCapture>& placed);
bool DrivesMeeting(const std::string& dir, int64_t from_unix_us, int64_t to_unix_us,
                   std::vector<PlacedCapture>& placed);
bool LoadTrack(const std::vector<PlacedCapture>& placed, ReadingTrack& track);
std::vector<std::pair<std::string, std::string>> NotedCaptures(const std::vector<PlacedCapture>& placed);
