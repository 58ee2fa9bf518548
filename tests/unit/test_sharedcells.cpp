// Runs of cells that share nested values: the counts taken and given back by
// one walk over the run equal those of one holder at a time (a naive tally of
// every path from the run to every block), and the last release frees
// everything once (the sanitizer build checks leaks and double frees).
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <vector>

#include "runtime/refderef.h"
#include "runtime/value.h"
#include "structural/cellcopy.h"
#include "testvalues.h"

namespace {
namespace test_sharedcells {

namespace {

using testvalues::intvector;
using testvalues::subcell;

Cell intcell(int64_t v) {
    Cell c;
    std::memset(static_cast<void*>(&c), 0, sizeof c);
    setinteger(&c, v);
    return c;
}

// A structured vector over the given cells (each bit for bit, counts taken).
DataElement structured(const std::vector<Cell>& cells, uint32_t kinds) {
    DataElement e{};
    int64_t len = static_cast<int64_t>(cells.size());
    e.rank = 1;
    e.shape = makeshape(1, &len);
    e.data = newcells(cells.size());
    std::memcpy(static_cast<void*>(e.data), cells.data(), cells.size() * sizeof(Cell));
    e.count = static_cast<uint32_t>(cells.size());
    e.last = static_cast<int32_t>(cells.size()) - 1;
    e.depth = 3;
    e.flags = ISVECTOR | STRUCTURED | ISSTRUCTURE | kinds;
    referencedataelems(e.data, e.count);
    return e;
}

// Every path from n cells to a block adds one to its tally: the counts one
// holder at a time would take.
void tally(const Cell* cells, size_t n, std::map<const void*, int64_t>& t) {
    for (size_t i = 0; i < n; ++i) {
        const Cell& c = cells[i];
        if (c.kind == KOCTONION) {
            if (c.name) ++t[c.name];
            ++t[c.value.p[0]];
        } else if (c.kind == KSUBARRAY) {
            const DataElement* s = static_cast<const DataElement*>(c.value.p[0]);
            ++t[s];
            ++t[s->shape];
            ++t[s->data];
            if (s->rank != 0 && (s->flags & (STRUCTURED | HASOCTONION))) tally(s->data, s->count, t);
        }
    }
}

std::map<const void*, int64_t> counts(const std::map<const void*, int64_t>& blocks) {
    std::map<const void*, int64_t> now;
    for (auto& [b, k] : blocks) now[b] = blockcount(b);
    return now;
}

// The fixture: a run of 400 cells cycling through a few shared values, more
// distinct nested values than a walk gathers at once, integers and octonions.
struct SharedRun {
    std::vector<Cell> leaves;  // twelve distinct int vectors
    Cell a, b, octo;           // a vector, a vector holding a repeatedly, an octonion
    std::vector<Cell> run;
    bool owned = true;

    SharedRun() {
        for (int i = 0; i < 12; ++i) leaves.push_back(subcell(intvector(2, 10 * i)));
        a = subcell(intvector(3, 100));
        std::vector<Cell> inb;
        for (int i = 0; i < 30; ++i) inb.push_back(i % 3 == 2 ? intcell(i) : (i % 3 ? leaves[i % 12] : a));
        b = subcell(structured(inb, HASINTEGER));
        std::memset(static_cast<void*>(&octo), 0, sizeof octo);
        octo.kind = KOCTONION;
        octo.representation = CARTESIAN;
        octo.value.p[0] = newoctonion();
        std::memset(octo.value.p[0], 0, 8 * sizeof(double));
        for (int i = 0; i < 400; ++i) {
            switch (i % 7) {
                case 0: case 3: run.push_back(a); break;
                case 1: run.push_back(intcell(i)); break;
                case 2: run.push_back(leaves[(i / 7) % 12]); break;
                case 4: case 5: run.push_back(b); break;
                default: run.push_back(octo); break;
            }
        }
    }
    // Gives back the fixture's own holds: what is left belongs to the values made from the run.
    void letgo() {
        if (!owned) return;
        owned = false;
        dereferencedataelems(&a, 1);
        dereferencedataelems(&b, 1);
        dereferencedataelems(&octo, 1);
        for (Cell& c : leaves) dereferencedataelems(&c, 1);
    }
    ~SharedRun() { letgo(); }
};

TEST(SharedCells, OneWalkCountsAsOneHolderAtATime) {
    SharedRun f;
    std::map<const void*, int64_t> t;
    tally(f.run.data(), f.run.size(), t);
    ASSERT_GT(t.size(), 12u);
    std::map<const void*, int64_t> start = counts(t);
    for (int times = 1; times <= 2; ++times) {
        referencedataelems(f.run.data(), f.run.size());
        for (auto& [blk, k] : t) EXPECT_EQ(blockcount(blk), start[blk] + times * k);
    }
    // Given back in two pieces that split the groups.
    for (int times = 0; times < 2; ++times) {
        dereferencedataelems(f.run.data(), 123);
        dereferencedataelems(f.run.data() + 123, f.run.size() - 123);
    }
    EXPECT_EQ(counts(t), start);
}

TEST(SharedCells, CopiedCellsCountLikeOneCellAtATime) {
    SharedRun f;
    std::map<const void*, int64_t> t;
    tally(f.run.data(), f.run.size(), t);
    std::map<const void*, int64_t> start = counts(t);
    std::vector<Cell> copy(f.run.size());
    structural::copycells(copy.data(), f.run.data(), f.run.size(), true);
    // Octonion copies get component blocks of their own; the rest is shared.
    for (size_t i = 0; i < copy.size(); ++i) {
        if (copy[i].kind == KOCTONION) { EXPECT_NE(copy[i].value.p[0], f.octo.value.p[0]); }
    }
    for (auto& [blk, k] : t) {
        if (blk != f.octo.value.p[0]) { EXPECT_EQ(blockcount(blk), start[blk] + k); }
    }
    EXPECT_EQ(blockcount(f.octo.value.p[0]), start[f.octo.value.p[0]]);
    dereferencedataelems(copy.data(), copy.size());
    EXPECT_EQ(counts(t), start);
}

TEST(SharedCells, LastReleaseOfSharedRunsFreesOnce) {
    // Three holders of a value whose cells repeat nested values; each goes,
    // the last one frees the whole tree (checked by the sanitizer build).
    SharedRun f;
    DataElement v = structured(f.run, HASINTEGER | HASOCTONION);
    std::map<const void*, int64_t> t;
    tally(f.run.data(), f.run.size(), t);
    f.letgo();
    DataElement h1 = v, h2 = v;
    referencepoint(&h1);
    referencepoint(&h2);
    dereferencepoint(&h1);
    dereferencepoint(&v);
    for (auto& [blk, k] : t) EXPECT_EQ(blockcount(blk), k);
    dereferencepoint(&h2);
}

}  // namespace

}  // namespace test_sharedcells
}  // namespace
