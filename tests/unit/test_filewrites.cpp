// Writing words whose file refuses the text (/dev/full): each reports a write
// error, keeps the name on the stack and closes its file on that path too, so
// that failures leave no descriptor behind.
#include <gtest/gtest.h>

#include <dirent.h>
#include <unistd.h>

#include <string>

#include "runtime/files.h"
#include "session.h"

namespace {

// The descriptors this process holds.
int opendescriptors() {
    DIR* d = ::opendir("/proc/self/fd");
    if (!d) return -1;
    int n = 0;
    while (::readdir(d)) ++n;
    ::closedir(d);
    return n;
}

class FileWrites : public SessionTest {
protected:
    void SetUp() override {
        if (::access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
        SessionTest::SetUp();
        constraindirectories = 0;
    }
    void TearDown() override {
        constraindirectories = 1;
        SessionTest::TearDown();
    }
};

TEST_F(FileWrites, FailedWritesReportAndCloseTheirFiles) {
    // A symbol, so that SAVE and REMEMBER have something to write.
    run("(1 2 3) @x SET .");
    clear();
    const char* words[] = {"WRITE", "SAVE", "DUMPSTACK", "REMEMBER", "APPEND", "TEXTWRITE", "TEXTAPPEND"};
    for (const char* word : words) {
        const int before = opendescriptors();
        for (int i = 0; i < 40; ++i) {
            run(std::string("5 '/dev/full' ") + word + " .");
            EXPECT_NE(err.find("717 - the file could not be written completely."), std::string::npos)
                    << word << ": " << err;
            // The name stays on top, the value under it.
            ASSERT_EQ(depth(), 2) << word;
            EXPECT_TRUE(sp->flags & HASASCII) << word;
            clear();
        }
        EXPECT_EQ(opendescriptors(), before) << word;
    }
}

}  // namespace
