// The bytes of a replay file: raw line bytes, or a capture (capture_play.h plays those).
//
//   LoadReplayFile(path, bytes, error)   the whole content of the regular file at path; false,
//                                        with a one-line reason naming it, when it cannot be
//                                        read or is empty
#pragma once

#include <cstdint>
#include <string>
#include <vector>

bool LoadReplayFile(const std::string& path, std::vector<uint8_t>& bytes, std::string& error);
