// A path of this test process's own in the test temporary directory, for files and links.
#pragma once

#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

inline std::string TempPath(const char* leaf) {
    const std::string dir = ::testing::TempDir();
    return dir + (dir.empty() || dir.back() == '/' ? "" : "/") + "uego-" + std::to_string(getpid()) + "-" + leaf;
}
