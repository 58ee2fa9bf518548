// Writing words whose file refuses the text (/dev/full): each reports a write
// error, keeps the name on the stack and closes its file on that path too, so
// that failures leave no descriptor behind.
#include <gtest/gtest.h>

#include <dirent.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "capture.h"
#include "machine/machine.h"
#include "runtime/exception.h"
#include "runtime/files.h"
#include "runtime/refderef.h"
#include "runtime/value.h"
#include "translator/fill.h"
#include "translator/symtab.h"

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

class FileWrites : public ::testing::Test {
protected:
    HashTable* table = nullptr;
    Scope* scope = nullptr;
    DataElement* sp = &stack[0];
    std::string out, err;

    void SetUp() override {
        if (::access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
        initquads();
        table = makehashtab();
        scope = makemeaning(table);
        A_Problem = 0;
        endprocess = 0;
        constraindirectories = 0;
    }
    void TearDown() override {
        constraindirectories = 1;
        for (; sp >= &stack[1]; --sp) dereferencepoint(sp);
    }
    void run(const std::string& text) {
        std::vector<DataElement> p(TRANSLATIONRECORDS);
        const char* cursor = text.c_str();
        capturestdout();
        capturestderr();
        ASSERT_GT(fill(p.data(), scope, quads[0], nullptr, &cursor, 0), 0);
        sp = machine(p.data(), scope, &stack[1], &stack[1], sp, quads[0], 0, 0);
        out = capturedstdout();
        err = capturedstderr();
        cleanup(p.data());
    }
    void clear() {
        for (; sp >= &stack[1]; --sp) dereferencepoint(sp);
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
            ASSERT_EQ(sp - &stack[0], 2) << word;
            EXPECT_TRUE(sp->flags & HASASCII) << word;
            clear();
        }
        EXPECT_EQ(opendescriptors(), before) << word;
    }
}

}  // namespace
