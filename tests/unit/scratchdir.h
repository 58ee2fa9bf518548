// A scratch directory for tests that make files: SetUp makes a new directory
// under /tmp and changes into it, TearDown changes back and removes it with
// everything in it.
#pragma once
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <string>

#include <unistd.h>

class ScratchDirectory {
protected:
    std::string dir;
    char previous[PATH_MAX];

    void enter() {
        char pattern[] = "/tmp/ombrel-files-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir = pattern;
        ASSERT_NE(::getcwd(previous, sizeof previous), nullptr);
        ASSERT_EQ(::chdir(dir.c_str()), 0);
    }
    void leave() {
        ASSERT_EQ(::chdir(previous), 0);
        std::string rm = "rm -rf " + dir;
        ASSERT_EQ(std::system(rm.c_str()), 0);
    }
};
