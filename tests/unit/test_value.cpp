// The value model: codes, counted blocks, name strings, system variables and
// the helpers for producers of values.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "runtime/exception.h"
#include "runtime/refderef.h"
#include "runtime/value.h"

namespace {
namespace test_value {

namespace {

// Pins each named constant to a fixed number: the record kinds run from -10 up to -1, the value
// flags are single bits, the cell kinds run from 1 to 11, and the representation and mark codes
// are spaced as listed. Numbers that no name takes are not checked.
TEST(Value, CodesAreThoseOfTheValueModel) {
    struct Code {
        const char* name;
        int64_t have;
        int64_t want;
    } codes[] = {
        {"END", RK_END, -10},           {"LOCAL VARIABLE", RK_LOCALVARIABLE, -9},
        {"LOCAL ADDRESS", RK_LOCALADDRESS, -8}, {"ADDRESS", RK_ADDRESS, -7},
        {"OPERATOR", RK_OPERATOR, -6},  {"FUNCTION", RK_FUNCTION, -5},
        {"VARIABLE", RK_VARIABLE, -4},  {"LABEL", RK_LABEL, -3},
        {"UNUSED", RK_UNUSED, -2},      {"INVALID", RK_INVALID, -1},
        {"ISVARIABLE", ISVARIABLE, 1 << 0},   {"ISLOCAL", ISLOCAL, 1 << 1},
        {"ISADDRESS", ISADDRESS, 1 << 2},     {"ISFUNCTION", ISFUNCTION, 1 << 3},
        {"ISOPERATOR", ISOPERATOR, 1 << 4},   {"INOUT", INOUT, 1 << 5},
        {"COMPLEXED", COMPLEXED, 1 << 6},     {"STRUCTURED", STRUCTURED, 1 << 7},
        {"HASASCII", HASASCII, 1 << 8},       {"HASUNICODE", HASUNICODE, 1 << 9},
        {"HASINTEGER", HASINTEGER, 1 << 10},  {"HASREAL", HASREAL, 1 << 11},
        {"HASCOMPLEX", HASCOMPLEX, 1 << 12},  {"HASQUATERNION", HASQUATERNION, 1 << 13},
        {"HASOCTONION", HASOCTONION, 1 << 14}, {"HASFUNCTION", HASFUNCTION, 1 << 15},
        {"ISSCALAR", ISSCALAR, 1 << 16},      {"ISONEELEMENT", ISONEELEMENT, 1 << 17},
        {"ISVECTOR", ISVECTOR, 1 << 18},      {"ISARRAY", ISARRAY, 1 << 19},
        {"ISSTRUCTURE", ISSTRUCTURE, 1 << 20}, {"ISEMPTY", ISEMPTY, 1 << 21},
        {"HASFILE", HASFILE, 1 << 22},        {"ISPROBABLE", ISPROBABLE, 1 << 23},
        {"SAMERANK", SAMERANK, 1 << 24},      {"LEFTSCALAR", LEFTSCALAR, 1 << 25},
        {"CONDITIONAL", CONDITIONAL, 1 << 28}, {"YES", YES, 1 << 29},
        {"GLOBAL", GLOBAL, 1 << 30},          {"GLOBALCHANGE", GLOBALCHANGE, int64_t{1} << 31},
        {"subarray", KSUBARRAY, 1}, {"ascii", KASCII, 2},   {"unicode", KUNICODE, 3},
        {"integer", KINTEGER, 4},   {"real", KREAL, 5},     {"complex", KCOMPLEX, 6},
        {"quaternion", KQUATERNION, 7}, {"octonion", KOCTONION, 8},
        {"filler", KFILLER, 10},    {"file", KFILE, 11},
        {"BOOLEAN", BOOLEAN, 1},    {"LOGICAL", LOGICAL, 2}, {"BINARY", BINARY, 4},
        {"NUMBER", NUMBER, 8},      {"CARTESIAN", CARTESIAN, 16}, {"POLAR", POLAR, 64},
        {"JULIANDATE", JULIANDATE, 512}, {"FUNCTIONCODE", FUNCTIONCODE, 4096},
        {"PROBABLE", PROBABLE, 0x1}, {"DEGREES", DEGREES, 0x20}, {"RADIANS", RADIANS, 0x100},
        {"NAMED", NAMED, 0x4000},   {"IMPLICIT", IMPLICIT, 0x8000},
    };
    for (const Code& c : codes) EXPECT_EQ(c.have, c.want) << c.name;
}

TEST(Value, RanksNamesTheRecordKinds) {
    const char* want[12] = {"END",      "LOCAL VARIABLE", "LOCAL ADDRESS", "ADDRESS",
                            "OPERATOR", "FUNCTION",       "VARIABLE",      "LABEL",
                            "UNUSED",   "INVALID",        "SCALAR",        "ARRAY"};
    // Ranks is read as a table indexed by rank code plus 10, so the failure message prints k - 10,
    // the code each entry names. Index 0 is END (-10), index 10 is SCALAR (rank 0) and index 11 is
    // ARRAY (rank 1).
    for (int k = 0; k < 12; ++k) EXPECT_STREQ(Ranks[k], want[k]) << k - 10;
}

TEST(Value, CountedBlocks) {
    void* b = newblock(24);
    EXPECT_EQ(blockcount(b), 1);
    // Blocks from newblock are expected to start on a 16-byte boundary.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(b) % 16, 0u);
    increment(b);
    EXPECT_EQ(blockcount(b), 2);
    // The count drops from 2 to 1 and the pointer is left alone. The release at count 1 frees the
    // block and clears the caller's variable, which is why b is then null.
    release(b);
    EXPECT_NE(b, nullptr);
    EXPECT_EQ(blockcount(b), 1);
    release(b);
    EXPECT_EQ(b, nullptr);

    auto* z = static_cast<unsigned char*>(newblockzero(100));
    for (int i = 0; i < 100; ++i) ASSERT_EQ(z[i], 0);
    release(z);

    // A permanent block never changes and is never freed.
    void* perm = newpermanent(8);
    // A permanent block reports a count of -1. Increment and release leave that count alone, and
    // release does not clear the pointer it is given.
    EXPECT_EQ(blockcount(perm), -1);
    for (int i = 0; i < 5; ++i) {
        increment(perm);
        void* alias = perm;
        release(alias);
        EXPECT_EQ(alias, perm);
    }
    EXPECT_EQ(blockcount(perm), -1);
    freeblock(perm);  // only the test gives it back
}

TEST(Value, UnmeetableBlockIsError27) {
    int code = 0;
    // deferreport is set back to 0 after the try, so later tests print their reports again.
    deferreport = 1;  // nothing printed
    try {
        // No allocator can meet a request this close to SIZE_MAX. The failure comes back as an
        // Unwind carrying error code 27 instead of a null block.
        newblock(SIZE_MAX - 8);
    } catch (const Unwind& u) {
        code = u.code;
    }
    deferreport = 0;
    EXPECT_EQ(code, 27);
}

TEST(Value, NameStrings) {
    char* e = stringdup("");
    EXPECT_EQ(e[0], '\0');
    // Even the empty string gets a counted block of its own.
    EXPECT_EQ(blockcount(e), 1);
    char* a = stringdup("alpha");
    EXPECT_STREQ(a, "alpha");
    char* ab = stringcat(a, "beta");
    EXPECT_STREQ(ab, "alphabeta");
    // stringcat returns a new block and leaves its first argument's count unchanged, so a must
    // still be released separately.
    EXPECT_EQ(blockcount(a), 1);
    char* x = stringcat(e, "text");
    EXPECT_STREQ(x, "text");
    EXPECT_EQ(blockcount(e), 1);
    // Each of the four strings holds its own block, so each one is released once.
    for (char* s : {e, a, ab, x}) release(s);
}

TEST(Value, SystemVariables) {
    initquads();
    // initquads fills two sets of system variables, and both sets are checked the same way.
    for (int k = 0; k < 2; ++k) {
        const DataElement& io = quads[k][QUAD_IO];
        EXPECT_EQ(io.rank, 0);
        EXPECT_EQ(io.flags, ISSCALAR | HASINTEGER);
        EXPECT_EQ(io.count, 1u);
        EXPECT_EQ(io.shape, nullptr);
        EXPECT_EQ(io.data[0].kind, KINTEGER);
        EXPECT_EQ(io.data[0].representation, NUMBER);
        EXPECT_EQ(io.data[0].marks, NAMED);
        EXPECT_STREQ(io.data[0].name, "#IO");
        EXPECT_EQ(io.data[0].value.i[0], 1);

        const DataElement& ct = quads[k][QUAD_CT];
        EXPECT_EQ(ct.flags, ISSCALAR | HASREAL);
        EXPECT_EQ(ct.data[0].kind, KREAL);
        EXPECT_EQ(ct.data[0].representation, LOGICAL);
        EXPECT_EQ(ct.data[0].marks, NAMED);
        EXPECT_STREQ(ct.data[0].name, "#CT");
        EXPECT_EQ(ct.data[0].value.d[0], 1e-15);
        // The other listed slots are left with no flags set.
        for (int s : {0, 1, 3, 4, 5, 7}) EXPECT_EQ(quads[k][s].flags, 0u);
    }
    // Filling them again gives the old ones back (no leak) and the same values.
    initquads();
    EXPECT_EQ(quads[0][QUAD_IO].data[0].value.i[0], 1);
}

TEST(Value, ComparisonTolerance) {
    initquads();
    EXPECT_EQ(comparisontolerance(quads[0]), 1e-15);
    // With no table given, the result is the default 1e-15.
    EXPECT_EQ(comparisontolerance(nullptr), 1e-15);
    DataElement q[8];
    // The set is copied into a local array, so changing its CT cell does not touch the global
    // quads.
    std::memcpy(static_cast<void*>(q), quads[0], sizeof q);
    Cell c;
    setreal(&c, 0.25);
    q[QUAD_CT].data = &c;
    EXPECT_EQ(comparisontolerance(q), 0.25);
    setinteger(&c, 1);
    // An integer tolerance cell is read as a double, so 1 gives 1.0.
    EXPECT_EQ(comparisontolerance(q), 1.0);
    q[QUAD_CT].data = nullptr;  // released: the default
    // A CT entry with no data block falls back to the default, and so does one with zero flags.
    EXPECT_EQ(comparisontolerance(q), 1e-15);
    q[QUAD_CT].flags = 0;
    EXPECT_EQ(comparisontolerance(q), 1e-15);
}

TEST(Value, KindFlagsOfCells) {
    Cell c[3] = {};
    // Only the kind of each cell changes, and the three cells are reused for every case.
    auto set = [&](int i, int32_t k) { c[i].kind = k; };
    struct Case {
        int32_t a, b, cc;
        uint32_t want;
    } cases[] = {
        {KINTEGER, KINTEGER, KINTEGER, HASINTEGER},
        {KINTEGER, KREAL, KINTEGER, HASINTEGER | HASREAL | COMPLEXED},
        {KASCII, KASCII, KINTEGER, HASASCII | HASINTEGER | COMPLEXED},
        {KASCII, KUNICODE, KASCII, HASASCII | HASUNICODE | COMPLEXED},
        {KSUBARRAY, KSUBARRAY, KSUBARRAY, STRUCTURED},
        {KSUBARRAY, KREAL, KSUBARRAY, STRUCTURED | HASREAL},  // a nested cell is no kind of its own
        {KFILE, KFILE, KFILE, HASFILE},
        {KOCTONION, KFILLER, KOCTONION, HASOCTONION},
    };
    for (const Case& k : cases) {
        set(0, k.a);
        set(1, k.b);
        set(2, k.cc);
        // Each kind present adds its HAS flag, and two or more different kinds add COMPLEXED. A
        // subarray cell adds STRUCTURED only. A filler adds nothing: octonion with filler gives
        // HASOCTONION alone, without COMPLEXED. With zero cells the result is 0.
        EXPECT_EQ(cellkindflags(c, 3), k.want) << k.a << " " << k.b << " " << k.cc;
    }
    EXPECT_EQ(cellkindflags(c, 0), 0u);
}

TEST(Value, ShapesAndTheEmptyVector) {
    int64_t lengths[2] = {2, 3};
    Cell* s = makeshape(2, lengths);
    EXPECT_EQ(blockcount(s), 1);
    EXPECT_EQ(s[0].kind, KINTEGER);
    EXPECT_EQ(s[0].value.i[0], 2);
    EXPECT_EQ(s[1].value.i[0], 3);
    release(s);
    // A rank of 0 gets no shape block at all.
    EXPECT_EQ(makeshape(0, nullptr), nullptr);

    DataElement e;
    makeemptyvector(&e);
    EXPECT_EQ(e.rank, 1);
    EXPECT_EQ(e.count, 0u);
    EXPECT_EQ(e.first, 0u);
    EXPECT_EQ(e.last, -1);
    EXPECT_EQ(e.depth, 1);
    // 0x240000 is ISVECTOR (1 << 18) plus ISEMPTY (1 << 21), by the code table above.
    EXPECT_EQ(e.flags & 0x240000u, 0x240000u);
    ASSERT_NE(e.shape, nullptr);
    EXPECT_EQ(e.shape[0].value.i[0], 0);
    // The empty vector still owns a cell block, even with a count of 0.
    EXPECT_NE(e.data, nullptr);
    // dereferencepoint releases both blocks and clears both pointers.
    dereferencepoint(&e);
    EXPECT_EQ(e.shape, nullptr);
    EXPECT_EQ(e.data, nullptr);
}

TEST(Value, ShapeFlagsFollowTheShape) {
    struct Case {
        int32_t rank;
        uint32_t count;
        uint32_t want;
    } cases[] = {
        {0, 1, ISSCALAR},
        {1, 1, ISVECTOR | ISONEELEMENT},
        {1, 0, ISVECTOR | ISEMPTY},
        {1, 5, ISVECTOR},
        {2, 6, ISARRAY},
        {3, 0, ISARRAY | ISEMPTY},
        {2, 1, ISARRAY | ISONEELEMENT},
    };
    // Rank 0 gives ISSCALAR, rank 1 gives ISVECTOR and higher ranks give ISARRAY. A count of 0
    // adds ISEMPTY, and a count of 1 adds ISONEELEMENT at rank 1 or higher, but not to a scalar.
    // For example, rank 2 with count 1 gives ISARRAY | ISONEELEMENT.
    for (const Case& c : cases) EXPECT_EQ(shapeflags(c.rank, c.count), c.want) << c.rank << " " << c.count;
}

}  // namespace

}  // namespace test_value
}  // namespace
