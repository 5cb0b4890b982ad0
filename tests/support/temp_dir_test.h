// A fixture whose test has a new empty directory of its own, removed afterwards.
//   Path(leaf)   a path in that directory
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "support/files.h"

class TempDirTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = MakeTempDir();
        ASSERT_FALSE(dir_.empty());
    }
    void TearDown() override { RemoveTree(dir_); }
    std::string Path(const std::string& leaf) const { return dir_ + "/" + leaf; }

    std::string dir_;
};
