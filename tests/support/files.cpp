// Files of the tests: see files.h.
#include "support/files.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

std::string ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

bool WriteWholeFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    return !out.fail();
}

std::string MakeTempDir() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/uego-test-XXXXXX";
    return mkdtemp(pattern.data()) != nullptr ? pattern : "";
}

void RemoveTree(const std::string& path) {
    std::error_code ignored;
    if (!path.empty()) std::filesystem::remove_all(path, ignored);
}

std::string MountTmpfs(const std::string& dir, const std::string& size) {
    if (mount("tmpfs", dir.c_str(), "tmpfs", 0, ("size=" + size).c_str()) == 0) return "";
    return std::string("cannot mount a small tmpfs here (") + std::strerror(errno) + ")";
}

void UnmountTmpfs(const std::string& dir) { umount(dir.c_str()); }

std::string OpenDescriptors() {
    // Listed first and described after, so the directory's own descriptor is left out.
    std::map<int, std::string> open;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error))
        open[std::atoi(entry.path().filename().c_str())] = entry.path().string();
    std::string list;
    for (const auto& [fd, link] : open) {
        char target[512];
        const ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
        if (n < 0) continue;  // the directory's own, closed by now
        list += std::to_string(fd) + " -> " + std::string(target, static_cast<size_t>(n)) + "\n";
    }
    return list;
}

std::string Visible(const std::string& bytes) {
    std::string s;
    for (unsigned char c : bytes) {
        if (c == '\n') s += "\\n\n";
        else if (c == '\r') s += "\\r";
        else if (c < 32 || c >= 127) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            s += hex;
        } else s += static_cast<char>(c);
    }
    return s;
}

void FillFifo(const std::string& path) {
    const int filler = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (filler < 0) return;
    const std::string block(4096, 'x');
    while (write(filler, block.data(), block.size()) > 0) {
    }
    while (write(filler, block.data(), 1) > 0) {
    }
    close(filler);
}

int StalledFifo(const std::string& path) {
    if (mkfifo(path.c_str(), 0600) != 0) return -1;
    const int reader = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    FillFifo(path);
    return reader;
}
