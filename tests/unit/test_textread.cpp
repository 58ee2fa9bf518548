// TEXTREAD of files whose lengths fall on and around the ends of the pieces
// the file is read into (64 KiB, then blocks of 2 MiB, each less the
// allocator's word): every byte, NULs included, comes back in a cell of its
// own and in order. An empty file gives the empty character vector, one byte
// a character scalar. A reading first waits for the storage that earlier
// ones give back, until an interrupt.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <optional>
#include <string>

#include "heldrelease.h"
#include "machine/filetext.h"
#include "scratchsession.h"

namespace {
namespace test_textread {

namespace {

using TextRead = ScratchSession;

TEST_F(TextRead, EveryByteInACellOfItsOwn) {
    const size_t first = (size_t{1} << 16) - 8, piece = (size_t{1} << 21) - 8;
    const size_t lengths[] = {0,         1,         2,         first - 1,         first,
                              first + 1, first + piece, first + piece + 1, first + 2 * piece + 12345};
    for (const size_t n : lengths) {
        // Every byte value, NUL too, and no two pieces alike.
        std::string bytes(n, '\0');
        for (size_t i = 0; i < n; ++i) bytes[i] = char((i * 131 + i / 4099) & 0xFF);
        std::ofstream("f", std::ios::binary).write(bytes.data(), std::streamsize(n));
        run("'f' TEXTREAD 0 .");
        ASSERT_EQ(err, "") << n;
        ASSERT_EQ(depth(), 2) << n;
        const DataElement& e = stack[1];
        EXPECT_TRUE(e.flags & HASASCII) << n;
        if (n == 0) {
            EXPECT_TRUE(e.flags & ISEMPTY);
            EXPECT_EQ(e.rank, 1);
        } else {
            EXPECT_EQ(e.rank, n == 1 ? 0 : 1) << n;
            ASSERT_EQ(size_t(e.rank == 0 ? 1 : e.count), n) << n;
            if (n > 1) {
                EXPECT_EQ(size_t(e.shape[0].value.i[0]), n) << n;
            }
            size_t wrong = 0, at = n;
            for (size_t i = 0; i < n; ++i) {
                const Cell& c = e.data[i];
                const bool same = c.kind == KASCII && c.representation == 0 && c.marks == 0 &&
                                  c.value.i[0] == int64_t(static_cast<unsigned char>(bytes[i]));
                if (!same && wrong++ == 0) at = i;
            }
            EXPECT_EQ(wrong, 0u) << n << ": the first wrong cell is " << at;
        }
        clear();
    }
}

// The storage of an earlier reading still being given back (a release that
// lasts 200 ms, or until the reading has ended): the reading waits for it
// before it reads, and an interrupt that comes meanwhile stops it there,
// nothing read, the release still under way.
TEST(TextReadGivenBack, AReadingWaitsForTheStorageUntilAnInterrupt) {
    constexpr size_t LENGTH = size_t{1} << 20;
    for (const bool interrupted : {false, true}) {
        FILE* f = std::tmpfile();
        ASSERT_NE(f, nullptr);
        const std::string bytes(LENGTH, 'x');
        ASSERT_EQ(std::fwrite(bytes.data(), 1, LENGTH, f), LENGTH);
        std::rewind(f);
        FileBytes read;
        bool stopped = false, endedfirst = false;
        const int deferred = deferreport;
        deferreport = 1;  // the interrupt unwinds without its report
        {
            HeldRelease release(std::chrono::milliseconds(interrupted ? 5000 : 200));
            std::optional<LaterInterrupt> interrupt;
            if (interrupted) interrupt.emplace();
            try {
                read.readall(f);
            } catch (const Unwind& u) {
                stopped = interruptcode(u.code);
            }
            endedfirst = release.ended;
        }
        deferreport = deferred;
        std::fclose(f);
        EXPECT_EQ(stopped, interrupted) << (interrupted ? "interrupted" : "not interrupted");
        EXPECT_EQ(endedfirst, !interrupted) << (interrupted ? "the reading waited for the release to end"
                                                            : "the reading did not wait for the release");
        EXPECT_EQ(read.size(), interrupted ? 0 : LENGTH);
    }
}

}  // namespace

}  // namespace test_textread
}  // namespace
