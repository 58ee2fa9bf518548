// REDUCE and REDUCELASTAXIS: errors that leave the argument whole, nested
// runs (the own loops are in test_reduce_ownloops.cpp).
#include "structuraltests.h"

#include "dyadic/dyadic.h"

namespace {
namespace test_reduce {

using namespace structuraltests;
using Reduce = Structural;

// ---------------------------------------------------------------------------
// REDUCE and REDUCELASTAXIS

TEST_F(Reduce, ReduceErrorsLeaveTheArgumentWhole) {
    // f is the function REDUCE is given, and code is the Unwind code it must end with: 75 for
    // characters, 79 for a function it cannot reduce with, and 17 for the function's own error on
    // runs of unequal lengths.
    struct Case {
        const char* what;
        uint16_t f;
        DataElement argument;
        int code;
    };
    std::vector<Case> cases = {
        {"characters with ADD", op::ADD, text("abc"), 75},
        {"NAND", op::NAND, ints({1, 0, 1}), 79},
        {"NOR", op::NOR, ints({1, 0, 1}), 79},
        {"not a scalar function", op::RESHAPE, ints({1, 2}), 79},
        {"the function's own error", op::ADD, vec({N(ints({1, 2})), N(ints({3, 4, 5}))}), 17},
        {"an error in the second run", op::SUBTRACT,
         value({2, 2}, {N(ints({1})), N(ints({2})), N(ints({1, 2})), N(ints({3, 4, 5}))}), 17},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        Stack s;
        s.push(c.argument);
        // This bitwise copy of the argument's element is compared after the error, to show that
        // REDUCE left it as it was.
        DataElement before = s.top();
        DataElement rec = instr(op::REDUCE, c.f);
        EXPECT_EQ(unwound([&] { reduce(&s.sp, &rec, quads[0]); }), c.code);
        // After the error, the stack pointer is back on the argument, the slots above hold no
        // data, and the argument's block still has exactly one reference, so no partial result or
        // extra reference survives.
        ASSERT_EQ(s.sp, s.e + 1);
        EXPECT_EQ(std::memcmp(&before, &s.e[1], sizeof before), 0);
        EXPECT_EQ(s.e[2].data, nullptr);
        EXPECT_EQ(s.e[3].data, nullptr);
        EXPECT_EQ(blockcount(before.data), 1);
    }
}

TEST_F(Reduce, ReduceOfNestedRunsGivesOwnedSubarrays) {
    Stack s;
    s.push(vec({N(ints({1, 2})), N(ints({3, 4})), N(ints({5, 6}))}));
    // sharedcopy stands in for a variable holding the same argument, so REDUCE works on a shared
    // value.
    DataElement variable = sharedcopy(&s.top());
    DataElement rec = instr(op::REDUCE, op::SUBTRACT);
    // SUBTRACT runs right to left: 3 4 minus 5 6 is -2 -2, and 1 2 minus that is 3 4.
    reduce(&s.sp, &rec, quads[0]);
    ASSERT_EQ(s.top().rank, 0);
    ASSERT_EQ(s.top().data[0].kind, KSUBARRAY);
    const DataElement* r = static_cast<const DataElement*>(s.top().data[0].value.p[0]);
    EXPECT_EQ(intsof(*r), (std::vector<int64_t>{3, 4}));
    EXPECT_EQ(s.top().depth, 2);
    // Dropping the variable's reference must leave the result's subarray intact, because the
    // result owns that subarray itself.
    dereferencepoint(&variable);
    EXPECT_EQ(intsof(*r), (std::vector<int64_t>{3, 4}));
}

}  // namespace test_reduce
}  // namespace
