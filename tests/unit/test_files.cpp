// File names and FILE values: the directory constraint (by text and through
// symbolic links), and CLOSE and REWIND of single and nested FILE values, each
// stream closed exactly once (the sanitizer build sees a second close).
#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <unistd.h>

#include "runtime/exception.h"
#include "runtime/files.h"
#include "runtime/refderef.h"
#include "runtime/value.h"
#include "scratchdir.h"

namespace {
namespace test_files {

namespace {

DataElement blank() {
    DataElement e;
    std::memset(static_cast<void*>(&e), 0, sizeof e);
    return e;
}

// A FILE value as OPEN makes it: one file cell, its second operand an integer.
DataElement filevalue(FILE* stream, const char* path) {
    DataElement operand = blank();
    Cell n;
    std::memset(&n, 0, sizeof n);
    setinteger(&n, 0);
    scalarrecord(&operand, n);
    DataElement* block = newsubarray();
    *block = operand;
    DataElement e = blank();
    e.data = newcells(1);
    std::memset(e.data, 0, sizeof(Cell));
    e.data->kind = KFILE;
    e.data->representation = BINARY;
    e.data->marks = NAMED;
    e.data->name = stringdup(path);
    e.data->value.p[0] = stream;
    e.data->value.p[2] = block;
    e.count = 1;
    e.flags = HASFILE | ISSCALAR;
    return e;
}

// A vector of nested values.
DataElement nested(std::initializer_list<DataElement> items, uint32_t kinds) {
    DataElement e = blank();
    const int64_t n = int64_t(items.size());
    e.rank = 1;
    e.shape = makeshape(1, &n);
    e.data = newcells(items.size());
    size_t k = 0;
    for (const DataElement& item : items) {
        std::memset(&e.data[k], 0, sizeof(Cell));
        e.data[k].kind = KSUBARRAY;
        DataElement* sub = newsubarray();
        *sub = item;
        e.data[k].value.p[0] = sub;
        ++k;
    }
    e.count = uint32_t(n);
    e.last = int32_t(n) - 1;
    e.depth = 2;
    e.flags = ISVECTOR | STRUCTURED | kinds;
    return e;
}

bool fdopen_(int fd) { return ::fcntl(fd, F_GETFD) != -1; }

// Runs each test in a scratch directory of its own.
class Files : public ::testing::Test, public ScratchDirectory {
protected:
    void SetUp() override {
        enter();
        constraindirectories = 1;
    }
    void TearDown() override {
        leave();
        constraindirectories = 1;
    }
};

TEST(CheckPath, StaysWithinTheDirectory) {
    for (const char* ok : {"data/x", "a/../b", "", "x", "a//b/", ".hidden", "a/./b", "a/b/../../c"})
        EXPECT_EQ(checkpath(ok), 1) << ok;
    for (const char* no : {"/etc/x", "/", "..", "../x", "a/../..", "./../x", ".cache/../x", "a/../../b", "a/.."
                           "/.."})
        EXPECT_EQ(checkpath(no), 0) << no;
}

TEST(FileName, CutAtNulForCheckAndOpenAlike) {
    DataElement e = blank();
    const char text[] = {'a', 0, '/', '.', '.', '/', '.', '.'};
    const int64_t n = sizeof text;
    e.rank = 1;
    e.shape = makeshape(1, &n);
    e.data = newcells(sizeof text);
    for (size_t i = 0; i < sizeof text; ++i) {
        std::memset(&e.data[i], 0, sizeof(Cell));
        e.data[i].kind = KASCII;
        e.data[i].value.i[0] = static_cast<unsigned char>(text[i]);
    }
    e.count = uint32_t(n);
    e.last = int32_t(n) - 1;
    e.flags = ISVECTOR | HASASCII;
    EXPECT_EQ(filenametext(&e), "a");
    dereferencepoint(&e);
}

TEST_F(Files, SymbolicLinksOutOfTheDirectoryAreRefused) {
    ASSERT_EQ(::symlink("/etc", "out"), 0);
    ASSERT_EQ(::symlink("/etc/hostname", "outfile"), 0);
    ASSERT_EQ(::mkdir("sub", 0700), 0);
    ASSERT_EQ(::symlink("..", "sub/up"), 0);
    ASSERT_EQ(::symlink("../..", "sub/escape"), 0);
    ASSERT_EQ(::symlink("sub", "in"), 0);
    FILE* f = std::fopen("sub/x", "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    FILE* s = nullptr;
    for (const char* no : {"out/hostname", "outfile", "sub/escape/x", "sub/up/sub/escape", "/etc/hostname", "../x"}) {
        EXPECT_EQ(openpath(no, "r", &s), Opened::refused) << no;
        EXPECT_EQ(s, nullptr);
    }
    // Creating through a link is refused as well, and nothing is made outside.
    EXPECT_EQ(openpath("sub/escape/made", "w", &s), Opened::refused);
    // Links that stay inside are followed.
    ASSERT_EQ(openpath("in/x", "r", &s), Opened::ok);
    std::fclose(s);
    EXPECT_EQ(openpath("sub/up/sub/x", "a", &s), Opened::ok);
    std::fclose(s);
    EXPECT_EQ(openpath("missing", "r", &s), Opened::failed);
    EXPECT_EQ(openpath("sub", "r", &s), Opened::failed);  // a directory is no file
    // Without the constraint the platform decides.
    constraindirectories = 0;
    ASSERT_EQ(openpath("outfile", "r", &s), Opened::ok);
    std::fclose(s);
}

// The same refusals where the kernel cannot resolve beneath the directory.
TEST_F(Files, ResolvingFallbackRefusesLinksOutOfTheDirectory) {
    ASSERT_EQ(::mkdir("sub", 0700), 0);
    ASSERT_EQ(::symlink("/etc/hostname", "outfile"), 0);
    ASSERT_EQ(::symlink("../..", "sub/escape"), 0);
    ASSERT_EQ(::symlink("sub", "in"), 0);
    for (const char* no : {"outfile", "sub/escape/x"}) {
        errno = 0;
        EXPECT_EQ(resolvedopen(no, O_RDONLY), -1) << no;
        EXPECT_EQ(errno, EXDEV) << no;
    }
    errno = 0;
    EXPECT_EQ(resolvedopen("sub/escape/made", O_WRONLY | O_CREAT), -1);
    EXPECT_EQ(errno, EXDEV);
    const int fd = resolvedopen("in/made", O_WRONLY | O_CREAT);
    ASSERT_GE(fd, 0);
    ::close(fd);
}

TEST_F(Files, CloseAndRewindNestedValuesCloseEachStreamOnce) {
    FILE* a = std::fopen("a", "w+");
    FILE* b = std::fopen("b", "w+");
    ASSERT_TRUE(a && b);
    const int fa = ::fileno(a), fb = ::fileno(b);
    std::fputs("xyz", b);
    std::fflush(b);
    std::fgetc(b);  // at the end: the end-of-file indicator is set
    DataElement v = nested({filevalue(a, "a"), filevalue(b, "b")}, HASFILE);
    DataElement* top = &v;
    rewindfile(&top, nullptr);
    EXPECT_EQ(std::ftell(b), 0);
    EXPECT_FALSE(std::feof(b));
    // A second holder of the same value sees the streams closed.
    DataElement copy = v;
    referencepoint(&copy);
    closefile(&top, nullptr);
    EXPECT_FALSE(fdopen_(fa));
    EXPECT_FALSE(fdopen_(fb));
    top = &copy;
    closefile(&top, nullptr);  // passes the closed streams over
    rewindfile(&top, nullptr);
    dereferencepoint(&copy);
    dereferencepoint(&v);  // the last release closes nothing again
}

TEST_F(Files, ReleaseClosesAStreamThatCloseNeverClosed) {
    FILE* a = std::fopen("a", "w");
    ASSERT_NE(a, nullptr);
    const int fa = ::fileno(a);
    DataElement v = filevalue(a, "a");
    dereferencepoint(&v);
    EXPECT_FALSE(fdopen_(fa));
}

TEST_F(Files, ValuesWithoutFilesAreRefused) {
    FILE* a = std::fopen("a", "w");
    ASSERT_NE(a, nullptr);
    const int fa = ::fileno(a);
    DataElement number = blank();
    Cell n;
    std::memset(&n, 0, sizeof n);
    setinteger(&n, 5);
    scalarrecord(&number, n);
    DataElement* top = &number;
    for (int code : {727, 728}) {
        try {
            if (code == 727) closefile(&top, nullptr);
            else rewindfile(&top, nullptr);
            ADD_FAILURE() << code;
        } catch (const Unwind& u) {
            EXPECT_EQ(u.code, code);
        }
    }
    dereferencepoint(&number);
    // A nested value without files stops the walk: the cells after it (visited
    // first) are closed, the value stays whole.
    DataElement plain = blank();
    scalarrecord(&plain, n);
    DataElement v = nested({plain, filevalue(a, "a")}, HASFILE);
    top = &v;
    try {
        closefile(&top, nullptr);
        ADD_FAILURE();
    } catch (const Unwind& u) {
        EXPECT_EQ(u.code, 727);
    }
    EXPECT_FALSE(fdopen_(fa));
    dereferencepoint(&v);
}

}  // namespace

}  // namespace test_files
}  // namespace
