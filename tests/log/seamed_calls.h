// uego-log-seamed: the real uego-log with its calls to the disk and the modem lines rerouted,
// as the environment asks, so that a test of the whole program sees what no file system and
// no pseudo-terminal shows.
//
//   UEGO_SEAM_LOG=FILE        every call told on a line of FILE, in order: "DTR on", "RTS off",
//                             "sync data PATH SIZE" (fdatasync; "sync all" for fsync), with
//                             the file's path and its size at the moment of the sync
//   UEGO_SEAM_SYNC_MS=N       every sync takes N ms more, as an SD card's may
//   UEGO_SEAM_SYNC_ERRNO=N    every sync fails with errno N (after telling it)
//   UEGO_SEAM_SYNC_GATE=PATH  every sync waits, after telling it, until PATH exists: a disk held
//                             up for as long as the test likes
// The modem lines are answered "done" (a pseudo-terminal has none to set).
//
//   SeamedCalls(path)         the lines of a seam log
#pragma once

#include <fstream>
#include <string>
#include <vector>

inline std::vector<std::string> SeamedCalls(const std::string& path) {
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}
