// The bytes of a replay file: see replay.h.
#include "sim/replay.h"

#include "capture/capture_file.h"

bool LoadReplayFile(const std::string& path, std::vector<uint8_t>& bytes, std::string& error) {
    std::string why;
    if (!LoadCaptureFile(path, bytes, why)) {
        error = "replay file '" + path + "': " + why;
        return false;
    }
    if (bytes.empty()) {
        error = "replay file '" + path + "' is empty";
        return false;
    }
    return true;
}
