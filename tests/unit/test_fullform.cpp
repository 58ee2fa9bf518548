// Values with runs of FUNCTIONCODE integers, written by DUMPSTACK and read
// back by READ: the same value field by field, which EXACT MATCH does not
// compare (the flags, each cell's representation and marks). A run is
// written as one sum, joined to the other cells by CATENATE: its flags must
// be those that COLLECT gives the same cells.
#include <gtest/gtest.h>

#include <string>

#include "scratchsession.h"

namespace {
namespace test_fullform {

namespace {

using FullForm = ScratchSession;

void expectsame(const DataElement& a, const DataElement& b, const std::string& where) {
    EXPECT_EQ(a.flags, b.flags) << where;
    EXPECT_EQ(a.rank, b.rank) << where;
    EXPECT_EQ(a.depth, b.depth) << where;
    ASSERT_EQ(a.count, b.count) << where;
    for (int k = 0; k < a.rank; ++k) EXPECT_EQ(a.shape[k].value.i[0], b.shape[k].value.i[0]) << where << " axis " << k;
    for (uint32_t i = 0; i < a.count; ++i) {
        const Cell& x = a.data[i];
        const Cell& y = b.data[i];
        const std::string at = where + " cell " + std::to_string(i);
        ASSERT_EQ(x.kind, y.kind) << at;
        EXPECT_EQ(x.representation, y.representation) << at;
        EXPECT_EQ(x.marks, y.marks) << at;
        if (x.kind == KSUBARRAY) {
            expectsame(*static_cast<const DataElement*>(x.value.p[0]), *static_cast<const DataElement*>(y.value.p[0]),
                       at);
        } else {
            EXPECT_EQ(x.value.i[0], y.value.i[0]) << at;
            EXPECT_EQ(x.value.i[1], y.value.i[1]) << at;
        }
    }
}

TEST_F(FullForm, RunsOfFunctionCodesComeBackWhole) {
    const char* const values[] = {
        // Longer than the elements collected at a time.
        "#SIN DEASCII 300 RESHAPE",
        // In a matrix, between a real and around values up to 2^63.
        "#SQRT1mX2 DEASCII 5 RESHAPE 5 INTERVAL + 2.5 , #COS DEASCII 4 RESHAPE "
        "( 9007199254740992 -9007199254740992 9223372036854775807 -9223372036854775808 ) + , (2 5) RESHAPE",
        // Single cells of other kinds before, between and after runs.
        "'a' #SIN DEASCII 6 RESHAPE , 1i2 , #TAN DEASCII 5 RESHAPE , 'b' ,",
        // Runs too short to be written as one, and a run of one cell less.
        "#SIN DEASCII 3 RESHAPE 0.5 , #COS DEASCII 3 RESHAPE , #TANH DEASCII 4 RESHAPE , 7 ,",
        // Nested among other cells: the runs of the nested values.
        "MARK (1 2) #TANH DEASCII 4 RESHAPE 4 INTERVAL + 7 #SIN DEASCII 3 RESHAPE #COS DEASCII COLLECT",
        "MARK #SIN DEASCII #COS DEASCII #TAN DEASCII (3 4) #SIN DEASCII #COS DEASCII #TAN DEASCII #TANH DEASCII COLLECT",
    };
    for (const char* v : values) {
        clear();
        run(std::string(v) + " 'f' DUMPSTACK 'f' READ .");
        ASSERT_EQ(err, "") << v;
        ASSERT_EQ(depth(), 2) << v;
        expectsame(stack[1], stack[2], v);
    }
}

}  // namespace

}  // namespace test_fullform
}  // namespace
