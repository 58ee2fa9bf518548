// TEXTREAD of files whose lengths fall on and around the ends of the pieces
// the file is read into (64 KiB, then blocks of 2 MiB, each less the
// allocator's word): every byte, NULs included, comes back in a cell of its
// own and in order. An empty file gives the empty character vector, one byte
// a character scalar.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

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

}  // namespace

}  // namespace test_textread
}  // namespace
