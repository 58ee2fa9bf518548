// Writing words whose file refuses the text (/dev/full, a file-size limit):
// each reports a write error, keeps the name on the stack and closes its file
// on that path too, so that failures leave no descriptor behind. SAVE, WRITE,
// DUMPSTACK, REMEMBER and TEXTWRITE replace a file whole or not at all;
// APPEND and TEXTAPPEND give theirs back its old length. An interrupted write
// takes the name.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "machine/dispatch.h"
#include "runtime/files.h"
#include "scratchsession.h"

namespace {
namespace test_filewrites {

namespace {

const char* const REPLACINGWORDS[] = {"SAVE", "WRITE", "DUMPSTACK", "REMEMBER", "TEXTWRITE"};
const char* const WRITEWORDS[] = {"SAVE", "WRITE", "DUMPSTACK", "REMEMBER", "TEXTWRITE", "APPEND", "TEXTAPPEND"};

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
    for (const char* word : WRITEWORDS) {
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

// The names in a directory, sorted, without "." and "..".
std::vector<std::string> entries(const char* path) {
    std::vector<std::string> names;
    DIR* d = ::opendir(path);
    if (!d) return names;
    while (const dirent* e = ::readdir(d))
        if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.push_back(e->d_name);
    ::closedir(d);
    std::sort(names.begin(), names.end());
    return names;
}

std::string contents(const std::string& path) {
    std::ifstream f(path);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

void makefile(const std::string& path, const char* text, mode_t mode) {
    std::ofstream(path) << text;
    ASSERT_EQ(::chmod(path.c_str(), mode), 0);
}

mode_t modeof(const char* path) {
    struct stat st;
    return ::stat(path, &st) == 0 ? st.st_mode & 07777 : 0;
}

// Each test in a scratch directory, under the directory constraint.
class Replacing : public ScratchSession {
protected:
    void TearDown() override {
        ::unlink(outside().c_str());
        ScratchSession::TearDown();
    }
    // A file beside the scratch directory, out of it.
    std::string outside() const { return dir + "-outside"; }
    // Runs the sentence in a child process whose files may not grow past
    // 4096 bytes (the kernel's SIGXFSZ ignored, as the interpreter does at
    // start-up); the child ends with status 0 when passed() holds after it.
    // The child's wait status.
    template <class Check>
    int underfilesizelimit(const std::string& sentence, Check passed) {
        const pid_t child = ::fork();
        if (child == 0) {
            const rlimit limit{4096, 4096};
            ::setrlimit(RLIMIT_FSIZE, &limit);
            ignorefilesizelimit();
            run(sentence);
            ::_exit(passed() ? 0 : 1);
        }
        int status = 0;
        EXPECT_GE(child, 0);
        EXPECT_TRUE(child > 0 && ::waitpid(child, &status, 0) == child);
        return status;
    }
};

// Under a file-size limit the text stops part way (the kernel's SIGXFSZ is
// ignored, as the interpreter does at start-up): the word reports 717, and the
// file it was to replace or add to keeps its text and mode, with nothing left
// beside it.
TEST_F(Replacing, AFailedWriteLeavesTheOldFileWhole) {
    for (const char* word : WRITEWORDS) {
        makefile("f", "old\n", 0640);
        const int status = underfilesizelimit(std::string("10000 .. DUPLICATE @keep SET 'f' ") + word + " .", [&] {
            return err.find("717 - the file could not be written completely.") != std::string::npos && depth() == 2;
        });
        EXPECT_TRUE(WIFEXITED(status)) << word << ": ended by signal " << WTERMSIG(status);
        EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 0) << word << ": no error 717";
        EXPECT_TRUE(contents("f") == "old\n") << word;
        EXPECT_EQ(modeof("f"), 0640u) << word;
        EXPECT_EQ(entries("."), std::vector<std::string>{"f"}) << word;
    }
}

// A file that refuses to be shortened (append-only) cannot be given its old
// length back when an append fails under a file-size limit: the 717 says that
// it holds part of the new text, which it does. Any other file is given its
// old length back, and the 717 says nothing more.
TEST_F(Replacing, AFailedAppendThatCannotBeUndoneSaysSo) {
    // Sets or clears the append-only flag of f: false when the file system or
    // the process's privileges do not allow it.
    auto appendonly = [](bool on) {
        const int fd = ::open("f", O_RDONLY);
        int flags = 0;
        bool done = fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        flags = on ? flags | FS_APPEND_FL : flags & ~FS_APPEND_FL;
        done = done && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        if (fd >= 0) ::close(fd);
        return done;
    };
    const std::string plain = "\n717 - the file could not be written completely.\n";
    const std::string kept = "\n717 - the file could not be written completely. It holds part of the new text.\n";
    for (const bool locked : {false, true})
    for (const char* word : {"APPEND", "TEXTAPPEND"}) {
        makefile("f", "old\n", 0640);
        if (locked && !appendonly(true)) GTEST_SKIP() << "no append-only files here";
        const int status = underfilesizelimit(std::string("10000 .. 'f' ") + word + " .", [&] {
            return err.find(locked ? kept : plain) != std::string::npos && depth() == 2;
        });
        if (locked) appendonly(false);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
                << word << (locked ? " (append-only)" : "") << ": not the report expected";
        const std::string text = contents("f");
        if (locked) {
            EXPECT_EQ(text.size(), 4096u) << word;
            EXPECT_EQ(text.substr(0, 4), "old\n") << word;
        } else {
            EXPECT_EQ(text, "old\n") << word;
        }
    }
}

// An interrupt that stops the writing (it comes while the word runs: the
// printer polls at the first value it writes, the display form after its first
// hundred elements, which it has flushed to the file; a scalar, whose writing
// the printer does not poll, is stopped when it is written) takes the name,
// which the words pop before they write; the value under it stays. The file
// keeps its old text, with nothing left beside it.
TEST_F(Replacing, AnInterruptedWriteTakesTheName) {
    run("200 INTERVAL @x SET .");  // a symbol for SAVE and REMEMBER to write
    const struct {
        const char* value;
        uint64_t count;
    } values[] = {{"200 INTERVAL", 200}, {"1i1j1k1e-20 POLAR", 1}};
    for (const auto& v : values)
    for (const char* word : WRITEWORDS) {
        makefile("f", "old\n", 0640);
        run(std::string("5 ") + v.value + " 'f' .");
        std::vector<DataElement> p(TRANSLATIONRECORDS);
        const char* cursor = word;
        ASSERT_GT(fill(p.data(), scope, quads[0], nullptr, &cursor, 0), 0);
        // The record alone, without the loop, whose poll before it would act
        // on the interrupt first.
        Level L{p.data(), scope, &stack[1], &stack[1], sp, quads[0], 0, 0};
        interrupt_pending = SIGINT;
        interrupt_stop = SIGINT;
        int code = 0;
        capturestdout();
        try {
            executerecord(L, &p[0]);
        } catch (const Unwind& u) {
            code = u.code;
        }
        out = capturedstdout();
        cleanup(p.data());
        sp = L.sp;
        interrupt_pending = 0;
        interrupt_stop = 0;
        A_Problem = 0;
        PrintOut = 0;
        EXPECT_EQ(code, -1000 - SIGINT) << word << " of " << v.value;
        EXPECT_NE(out.find("** User interrupt. **"), std::string::npos) << word << " of " << v.value;
        ASSERT_EQ(depth(), 2) << word << " of " << v.value;
        EXPECT_EQ(sp->count, v.count) << word << " of " << v.value;
        EXPECT_EQ(contents("f"), "old\n") << word << " of " << v.value;
        EXPECT_EQ(modeof("f"), 0640u) << word << " of " << v.value;
        EXPECT_EQ(entries("."), std::vector<std::string>{"f"}) << word << " of " << v.value;
        clear();
    }
}

// A replaced file keeps its mode, a new one gets the mode the umask leaves; a
// symbolic link within the directory stays a link and its target is replaced;
// a link out of the directory is refused and its target untouched.
TEST_F(Replacing, ReplacedFilesKeepTheirModeAndLinks) {
    const mode_t mask = ::umask(022);
    ::umask(mask);
    makefile(outside(), "outside\n", 0600);
    ASSERT_EQ(::mkdir("sub", 0700), 0);
    makefile("sub/target", "old\n", 0604);
    makefile("kept", "old\n", 0640);
    ASSERT_EQ(::symlink("sub/target", "link"), 0);
    ASSERT_EQ(::symlink("made", "dangling"), 0);
    ASSERT_EQ(::symlink(outside().c_str(), "out"), 0);
    run("(1 2 3) DUPLICATE @x SET .");
    struct Case {
        const char* name;
        const char* file;  // where the text goes
        mode_t mode;
    } cases[] = {
            {"kept", "kept", 0640},
            {"new", "new", 0666 & ~mask},
            {"link", "sub/target", 0604},
            {"dangling", "made", 0666 & ~mask},
    };
    for (const char* word : REPLACINGWORDS) {
        for (const Case& c : cases) {
            run(std::string("'") + c.name + "' " + word + " .");
            EXPECT_EQ(err, "") << word << " " << c.name;
            EXPECT_NE(contents(c.file), "old\n") << word << " " << c.name;
            EXPECT_NE(contents(c.file), "") << word << " " << c.name;
            EXPECT_EQ(modeof(c.file), c.mode) << word << " " << c.name;
            ASSERT_EQ(depth(), 1) << word << " " << c.name;
        }
    }
    for (const char* word : REPLACINGWORDS) {
        run(std::string("'out' ") + word + " .");
        EXPECT_NE(err.find("720 - "), std::string::npos) << word << ": " << err;
        EXPECT_EQ(depth(), 2) << word;
        clear();
        run("(1 2 3) .");
    }
    EXPECT_EQ(contents(outside()), "outside\n");
    struct stat st;
    for (const char* link : {"link", "dangling", "out"}) {
        ASSERT_EQ(::lstat(link, &st), 0) << link;
        EXPECT_TRUE(S_ISLNK(st.st_mode)) << link;
    }
    EXPECT_EQ(entries("."), (std::vector<std::string>{"dangling", "kept", "link", "made", "new", "out", "sub"}));
    EXPECT_EQ(entries("sub"), std::vector<std::string>{"target"});
}

}  // namespace

}  // namespace test_filewrites
}  // namespace
