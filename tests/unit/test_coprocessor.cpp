// The slice bounds and the job protocol of the coprocessor threads.
#include <gtest/gtest.h>
#include "capture.h"

#include <atomic>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "parallel/coprocessor.h"
#include "parallel/counters.h"
#include "parallel/stack.h"
#include "monadic/monadic.h"
#include "runtime/exception.h"
#include "runtime/refderef.h"
#include "runtime/value.h"

namespace {
namespace test_coprocessor {

namespace {

// Restores the split threshold a test changes.
struct KeepThreshold {
    int64_t saved = MIN_PARALLEL;
    ~KeepThreshold() { MIN_PARALLEL = saved; }
};

int occurrences(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

}  // namespace

// Every cell lies in exactly one slice, the slices follow the processor order,
// and no bound leaves 0..n-1, whatever the count, processors and threshold.
TEST(SliceBounds, EveryCellExactlyOnce) {
    KeepThreshold keep;
    const uint32_t counts[] = {0, 1, 2, 3, 7, 13, 14, 99, 1000, 1001, 1002, 4004, 5005, 10000, 65537, 100000, 1000003};
    const uint32_t procs[] = {1, 2, 3, 4, 5, 8, 9, 17, 64};
    for (uint32_t n : counts) {
        for (uint32_t P : procs) {
            const int64_t thresholds[] = {0, 1, 2, 3, int64_t(P), 8, 1001, int64_t(P) * 1001, n / 2, int64_t(n) - 1,
                                          int64_t(n), int64_t(n) * 3};
            for (int64_t mp : thresholds) {
                MIN_PARALLEL = mp;
                int64_t next = 0;
                for (uint32_t c = 0; c < P; ++c) {
                    const int64_t lo = LOWER(n, P, c), hi = UPPER(n, P, c);
                    SCOPED_TRACE(::testing::Message() << "n=" << n << " P=" << P << " MIN_PARALLEL=" << mp << " c=" << c);
                    ASSERT_GE(lo, 0);
                    ASSERT_LE(hi, int64_t(n) - 1);
                    if (lo > hi) continue;  // an empty slice
                    ASSERT_EQ(lo, next);
                    next = hi + 1;
                }
                ASSERT_EQ(next, int64_t(n)) << "n=" << n << " P=" << P << " MIN_PARALLEL=" << mp;
            }
        }
    }
}

TEST(SliceBounds, WorkedExamples) {
    KeepThreshold keep;
    struct Case {
        uint32_t n, P;
        int64_t threshold;
        std::vector<std::pair<int32_t, int32_t>> slices;
    };
    const Case cases[] = {
        // Equal shares: n / P is not above the threshold.
        {10000, 4, 4004, {{0, 2499}, {2500, 4999}, {5000, 7499}, {7500, 9999}}},
        // Large shares: the main thread keeps MIN_PARALLEL - 1 cells.
        {100000, 4, 4004, {{0, 4002}, {4003, 36000}, {36001, 67998}, {67999, 99999}}},
        // The share rounds up (1.75 + 0.25): the last slice is empty.
        {14, 8, 8, {{0, 1}, {2, 3}, {4, 5}, {6, 7}, {8, 9}, {10, 11}, {12, 13}, {14, 13}}},
        // The share rounds down: the last slice takes the rest.
        {10, 4, 8, {{0, 1}, {2, 3}, {4, 5}, {6, 9}}},
    };
    for (const Case& k : cases) {
        MIN_PARALLEL = k.threshold;
        for (uint32_t c = 0; c < k.P; ++c) {
            EXPECT_EQ(LOWER(k.n, k.P, c), k.slices[c].first) << "n=" << k.n << " c=" << c;
            EXPECT_EQ(UPPER(k.n, k.P, c), k.slices[c].second) << "n=" << k.n << " c=" << c;
        }
    }
}

TEST(SliceBounds, SplitDecision) {
    KeepThreshold keep;
    const int32_t saved = processors;
    struct Case {
        int32_t P;
        int64_t threshold;
        uint64_t n;
        bool split;
    } cases[] = {
        {1, 0, 1000000, false},  // one processor never splits
        {4, 1001, 1001, false},  // not above the threshold
        {4, 1001, 1002, true},
        {4, 2, 3, false},        // fewer cells than processors
        {4, 2, 4, true},
    };
    for (const Case& k : cases) {
        processors = k.P;
        MIN_PARALLEL = k.threshold;
        EXPECT_EQ(shouldsplit(k.n), k.split) << "P=" << k.P << " n=" << k.n;
    }
    processors = saved;
}

TEST(SeedOf, RealsScaledAndClampedIntegersTruncated) {
    struct Case {
        bool real;
        double r;
        int64_t i;
        uint32_t seed;
    } cases[] = {
        {true, 0.5, 0, 500000},
        {true, -3.7, 0, 0},
        {true, std::numeric_limits<double>::quiet_NaN(), 0, 0},
        {true, 1e300, 0, 4294967295u},
        {true, std::numeric_limits<double>::infinity(), 0, 4294967295u},
        {true, 1.0000005, 0, 1000000},
        {false, 0, 4294967297LL, 1},
        {false, 0, -1, 4294967295u},
        {false, 0, 42, 42},
    };
    for (const Case& k : cases) {
        Cell cell;
        if (k.real) setreal(&cell, k.r);
        else setinteger(&cell, k.i);
        DataElement e{};
        e.flags = ISSCALAR | (k.real ? HASREAL : HASINTEGER);
        e.count = 1;
        e.data = &cell;
        EXPECT_EQ(seedof(&e), k.seed) << (k.real ? k.r : double(k.i));
    }
}

// ---------------------------------------------------------------------------
// The job protocol over real threads.

namespace {

class Jobs : public ::testing::Test {
protected:
    static constexpr int P = 4;
    DataElement record{};
    DataElement element{};
    KeepThreshold keep;

    void SetUp() override {
        startcoprocessors(P, quads[0]);
        ASSERT_EQ(processors, P) << "the threads could not be started";
        MIN_PARALLEL = 8;
        record.rank = RK_OPERATOR;
        record.flags = ISOPERATOR;
    }
    void TearDown() override {
        if (jobpending()) collect_coprocessors();
        dereferencepoint(&element);
        stopcoprocessors();
        EXPECT_EQ(processors, 1);
        EXPECT_FALSE(jobpending());
    }

    // A vector of n cells made by fill(i, cell), held by `element`.
    template <class F>
    void makevector(uint32_t n, uint32_t flags, F fill) {
        Cell* cells = newcells(n);
        for (uint32_t i = 0; i < n; ++i) fill(i, cells[i]);
        const int64_t length = n;
        element.rank = 1;
        element.flags = ISVECTOR | flags;
        element.shape = makeshape(1, &length);
        element.depth = 1;
        element.count = n;
        element.first = 0;
        element.last = int32_t(n) - 1;
        element.data = cells;
    }

    // Publishes a monadic in-place job over the element, as a driver would.
    void publish(int opcode) {
        wait_for_coprocessors();
        record.opcode = uint16_t(opcode);
        to_coprocessors.instruction = &record;
        to_coprocessors.element = &element;
        to_coprocessors.fresh = 0;
        to_coprocessors.combined = element.flags;
        to_coprocessors.kind = element.data[0].kind;
        to_coprocessors.total = element.count;
        to_coprocessors.operand2 = element.data;
        to_coprocessors.result = element.data;
        to_coprocessors.quads = quads[0];
        to_coprocessors.ct = 1e-15;
        postjob();
    }

    // Runs the join and returns the code it unwound with (0 when it returned).
    int join(std::string& err) {
        capturestderr();
        int code = 0;
        try {
            wait_for_coprocessors();
        } catch (const Unwind& u) {
            code = u.code;
        }
        err = capturedstderr();
        return code;
    }

    static void character(Cell& c, int code, uint16_t representation) {
        c.kind = KASCII;
        c.representation = representation;
        c.marks = 0;
        c.name = nullptr;
        c.value.i[0] = code;
        c.value.i[1] = c.value.i[2] = 0;
    }
};

}  // namespace

TEST_F(Jobs, NothingOutstandingReturnsAtOnce) {
    EXPECT_FALSE(jobpending());
    std::string err;
    EXPECT_EQ(join(err), 0);
    EXPECT_EQ(err, "");
    EXPECT_EQ(collect_coprocessors(), 0);
}

// A dummy job over the threads: every coprocessor works on its own slice
// only, so that with the main thread's slice 0 each cell is done exactly once.
namespace {
std::atomic<int> visits[1000];
std::atomic<int> failingslice{0};
void countslice(int t) {
    const uint32_t n = uint32_t(to_coprocessors.total);
    for (int32_t i = LOWER(n, uint32_t(processors), uint32_t(t)); i <= UPPER(n, uint32_t(processors), uint32_t(t)); ++i)
        visits[i]++;
    from_coprocessor[t].producedflags = HASREAL;
    if (t >= failingslice) exceptionjump(t == 2 ? 164 : 994);  // reported by the join, not here
}
}  // namespace

TEST_F(Jobs, EachCellOnceAndAnErrorReportedOnce) {
    slicehook = countslice;
    const uint32_t n = 1000;
    struct Case {
        int failfrom;   // slices from this one on fail (P: none)
        int reported;   // the code the join reports
    } cases[] = {{P, 0}, {2, 164}, {3, 994}};
    for (const Case& k : cases) {
        for (auto& v : visits) v = 0;
        failingslice = k.failfrom;
        makevector(n, HASINTEGER, [](uint32_t i, Cell& c) { setinteger(&c, i); });
        publish(op::NOINSTRUCTION);
        for (int32_t i = LOWER(n, P, 0); i <= UPPER(n, P, 0); ++i) visits[i]++;  // the main thread's slice
        std::string err;
        EXPECT_EQ(join(err), k.reported);
        if (k.reported) {
            EXPECT_EQ(occurrences(err, std::to_string(k.reported) + " - "), 1) << err;
        } else {
            EXPECT_EQ(err, "");
        }
        for (uint32_t i = 0; i < n; ++i) ASSERT_EQ(visits[i], 1) << "cell " << i;
        EXPECT_FALSE(jobpending());
        for (int t = 0; t < P; ++t) EXPECT_EQ(from_coprocessor[t].error, 0);
        // A job of no scalar function merges no kinds.
        EXPECT_EQ(element.flags, ISVECTOR | HASINTEGER);
        dereferencepoint(&element);
        element = DataElement{};
    }
    slicehook = nullptr;
}

// An instruction without a slice worker is refused by every slice: one report.
TEST_F(Jobs, AJobWithoutWorkerReports993Once) {
    makevector(100, HASINTEGER, [](uint32_t i, Cell& c) { setinteger(&c, i); });
    publish(op::SIN);
    std::string err;
    EXPECT_EQ(join(err), 993);
    EXPECT_EQ(occurrences(err, "993 - instruction ignored"), 1) << err;
}

// The kinds the slices produced are merged into the result: NEGATIVE split
// over the threads, integers in the main thread's slice and reals in the
// others, gives a COMPLEXED result once the join has run.
TEST_F(Jobs, ProducedKindsAreMergedByTheJoin) {
    MonadicDriver negate = monadicdriver(op::NEGATIVE);
    if (!negate) GTEST_SKIP() << "NEGATIVE is not built";
    const uint32_t n = 100;
    const uint32_t coprocessorcells = uint32_t(LOWER(n, P, 1));
    makevector(n, HASINTEGER | HASREAL | COMPLEXED, [&](uint32_t i, Cell& c) {
        if (i < coprocessorcells) setinteger(&c, i);
        else setreal(&c, i + 0.5);
    });
    record.opcode = op::NEGATIVE;
    negate(&element, &record, quads[0], 0);
    ASSERT_TRUE(jobpending()) << "the driver did not split";
    std::string err;
    EXPECT_EQ(join(err), 0) << err;
    EXPECT_EQ(element.flags & (HASINTEGER | HASREAL | COMPLEXED), HASINTEGER | HASREAL | COMPLEXED);
    EXPECT_EQ(element.data[1].value.i[0], -1);
    EXPECT_EQ(element.data[n - 1].value.d[0], -(double(n) - 0.5));
}

// The join gives up slot 0's deferred holder and the job's release block.
TEST_F(Jobs, ParkedBlocksAreReleasedByTheJoin) {
    makevector(50, HASINTEGER, [](uint32_t i, Cell& c) { setinteger(&c, i); });
    Cell* parked = newcells(3);
    for (int i = 0; i < 3; ++i) setinteger(&parked[i], i);
    increment(parked);
    void* parameters = newblock(64);
    increment(parameters);
    DataElement held{};
    held.rank = 1;
    held.flags = ISVECTOR | HASINTEGER;
    held.shape = element.shape;  // the shape stays with the result
    held.count = 3;
    held.data = parked;
    publish(op::DISCARD);  // a job the coprocessors only acknowledge
    from_coprocessor[0].deferred = held;
    to_coprocessors.release = parameters;
    std::string err;
    EXPECT_EQ(join(err), 0) << err;
    EXPECT_EQ(blockcount(parked), 1);
    EXPECT_EQ(blockcount(parameters), 1);
    EXPECT_EQ(blockcount(element.shape), 1);
    EXPECT_EQ(from_coprocessor[0].deferred.flags, 0u);
    EXPECT_EQ(to_coprocessors.release, nullptr);
    release(parked);
    release(parameters);
}

// SEED and RANDOMISE jobs are acknowledged by every thread.
TEST_F(Jobs, SeedAndRandomiseJobs) {
    Cell* cell = newcells(1);
    setreal(cell, 0.5);
    element.rank = 0;
    element.flags = ISSCALAR | HASREAL;
    element.count = 1;
    element.data = cell;
    for (int code : {int(op::SEED), int(op::RANDOMISE)}) {
        wait_for_coprocessors();
        record.opcode = uint16_t(code);
        to_coprocessors.instruction = &record;
        to_coprocessors.element = &element;
        postjob();
        std::string err;
        EXPECT_EQ(join(err), 0) << err;
    }
}

// Start-up and stop can follow each other: every thread ends and is joined.
TEST(CoprocessorThreads, StartAndStopRepeatedly) {
    for (int round = 0; round < 3; ++round) {
        startcoprocessors(3, quads[0]);
        EXPECT_EQ(processors, 3);
        EXPECT_EQ(cpus, 3);
        EXPECT_EQ(MIN_PARALLEL, 3003);
        stopcoprocessors();
        EXPECT_EQ(processors, 1);
    }
    // One processor: no thread, no job ever posted, the join is free.
    startcoprocessors(1, quads[0]);
    EXPECT_EQ(processors, 1);
    wait_for_coprocessors();
    EXPECT_FALSE(jobpending());
    stopcoprocessors();
    MIN_PARALLEL = 1001;
}

}  // namespace test_coprocessor
}  // namespace
