// Deep counting and release: every holder's counts go back to where they
// started, and the last release frees everything (the sanitizer build checks
// that nothing leaks and nothing is freed twice).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

#include "runtime/exception.h"
#include "runtime/literaltexts.h"
#include "runtime/refderef.h"
#include "runtime/value.h"
#include "testvalues.h"

namespace {
namespace test_refderef {

namespace {

using testvalues::intvector;
using testvalues::subcell;

DataElement blank() {
    DataElement e;
    std::memset(static_cast<void*>(&e), 0, sizeof e);
    return e;
}

DataElement scalarof(const Cell& c, uint32_t kindflags) {
    DataElement e = blank();
    e.data = newcells(1);
    e.data[0] = c;
    e.count = 1;
    e.flags = ISSCALAR | kindflags;
    return e;
}

// A vector of `width` nested values, `depth` levels deep.
DataElement nested(int depth, int width = 2) {
    if (depth <= 1) return intvector(3);
    DataElement e = blank();
    int64_t len = width;
    e.rank = 1;
    e.shape = makeshape(1, &len);
    e.data = newcells(static_cast<size_t>(width));
    for (int i = 0; i < width; ++i) e.data[i] = subcell(nested(depth - 1, width));
    e.count = static_cast<uint32_t>(width);
    e.last = width - 1;
    e.depth = static_cast<int16_t>(depth);
    e.flags = ISVECTOR | STRUCTURED | ISSTRUCTURE;
    return e;
}

// Every block reachable from a value, in a fixed order.
void blocksof(const DataElement* e, std::vector<const void*>& out) {
    if (e->shape) out.push_back(e->shape);
    if (!e->data) return;
    out.push_back(e->data);
    size_t n = e->rank == 0 ? 1 : e->count;
    for (size_t i = 0; i < n; ++i) {
        const Cell& c = e->data[i];
        if (c.kind == KSUBARRAY) {
            out.push_back(c.value.p[0]);
            blocksof(static_cast<const DataElement*>(c.value.p[0]), out);
        } else if (c.kind == KOCTONION) {
            if (c.name) out.push_back(c.name);
            out.push_back(c.value.p[0]);
        }
    }
}

std::vector<int64_t> countsof(const std::vector<const void*>& blocks) {
    std::vector<int64_t> v;
    for (const void* b : blocks) v.push_back(blockcount(b));
    return v;
}

TEST(RefDeref, SimpleArrayPushedTwice) {
    DataElement v = intvector(5);
    int64_t before[2] = {blockcount(v.shape), blockcount(v.data)};
    DataElement a = v, b = v;
    referencepoint(&a);
    referencepoint(&b);
    EXPECT_EQ(blockcount(v.data), before[1] + 2);
    EXPECT_EQ(blockcount(v.shape), before[0] + 2);
    dereferencepoint(&a);
    dereferencepoint(&b);
    EXPECT_EQ(blockcount(v.data), before[1]);
    EXPECT_EQ(blockcount(v.shape), before[0]);
    dereferencepoint(&v);
    EXPECT_EQ(v.data, nullptr);
    EXPECT_EQ(v.shape, nullptr);
    dereferencepoint(nullptr);
    referencepoint(nullptr);
}

TEST(RefDeref, NestedCopyCountsEveryLevelOnce) {
    DataElement v = nested(3);
    std::vector<const void*> blocks;
    blocksof(&v, blocks);
    ASSERT_EQ(blocks.size(), 2u + 2 * (1 + 2 + 2 * (1 + 2)));  // shapes, data and SubarrayBlocks
    std::vector<int64_t> start = countsof(blocks);
    DataElement copy = v;
    referencepoint(&copy);
    std::vector<int64_t> held = countsof(blocks);
    for (size_t i = 0; i < blocks.size(); ++i) EXPECT_EQ(held[i], start[i] + 1) << i;
    dereferencepoint(&copy);
    EXPECT_EQ(countsof(blocks), start);
    dereferencepoint(&v);
}

TEST(RefDeref, ScalarBlocksBelongToTheDataBlock) {
    // An octonion scalar: copying changes only the data block's count.
    Cell o;
    std::memset(static_cast<void*>(&o), 0, sizeof o);
    o.kind = KOCTONION;
    o.representation = CARTESIAN;
    o.value.p[0] = newoctonion();
    DataElement s = scalarof(o, HASOCTONION);
    void* octo = s.data[0].value.p[0];
    DataElement copy = s;
    referencepoint(&copy);
    EXPECT_EQ(blockcount(s.data), 2);
    EXPECT_EQ(blockcount(octo), 1);
    dereferencepoint(&s);
    EXPECT_EQ(blockcount(copy.data), 1);
    EXPECT_EQ(blockcount(octo), 1);
    dereferencepoint(&copy);  // the last holder: the octonion goes with the data block

    // An enclosed scalar: the nested value goes with the data block too.
    DataElement inner = intvector(4);
    DataElement enc = scalarof(subcell(inner), STRUCTURED);
    DataElement two = enc;
    referencepoint(&two);
    DataElement* sub = static_cast<DataElement*>(enc.data[0].value.p[0]);
    EXPECT_EQ(blockcount(sub), 1);
    EXPECT_EQ(blockcount(sub->data), 1);
    dereferencepoint(&enc);
    dereferencepoint(&two);
}

TEST(RefDeref, NamedScalarCountsItsNamePerHolder) {
    Cell c;
    setinteger(&c, 7);
    c.marks = NAMED;
    c.name = stringdup("SEVEN");
    DataElement s = scalarof(c, HASINTEGER);
    DataElement t = s;
    referencepoint(&t);
    EXPECT_EQ(blockcount(s.data[0].name), 2);
    dereferencepoint(&t);
    EXPECT_EQ(blockcount(s.data[0].name), 1);
    dereferencepoint(&s);
    EXPECT_EQ(s.data, nullptr);

    // A named octonion scalar: name per holder, octonion block with the data.
    Cell o;
    std::memset(static_cast<void*>(&o), 0, sizeof o);
    o.kind = KOCTONION;
    o.marks = NAMED;
    o.name = stringdup("OCTO");
    o.value.p[0] = newoctonion();
    DataElement n = scalarof(o, HASOCTONION);
    DataElement m = n;
    referencepoint(&m);
    EXPECT_EQ(blockcount(n.data[0].name), 2);
    dereferencepoint(&m);
    dereferencepoint(&n);
}

TEST(RefDeref, OctonionArrayIsWalked) {
    DataElement v = intvector(3);
    v.flags = ISVECTOR | HASOCTONION;
    for (int i = 0; i < 3; ++i) {
        Cell& c = v.data[i];
        std::memset(static_cast<void*>(&c), 0, sizeof c);
        c.kind = KOCTONION;
        c.value.p[0] = newoctonion();
        if (i == 1) c.name = stringdup("named");
    }
    DataElement w = v;
    referencepoint(&w);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(blockcount(v.data[i].value.p[0]), 2);
    EXPECT_EQ(blockcount(v.data[1].name), 2);
    dereferencepoint(&w);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(blockcount(v.data[i].value.p[0]), 1);
    dereferencepoint(&v);
}

TEST(RefDeref, PermanentBlocksSurvive) {
    DataElement v = intvector(2);
    Cell* perm = static_cast<Cell*>(newpermanent(2 * sizeof(Cell)));
    std::memcpy(static_cast<void*>(perm), v.data, 2 * sizeof(Cell));
    release(v.data);
    v.data = perm;
    for (int i = 0; i < 3; ++i) {
        DataElement h = v;
        h.shape = nullptr;  // only the data block is permanent here
        referencepoint(&h);
        dereferencepoint(&h);
        dereferencepoint(&h);
        EXPECT_EQ(h.data, perm);
    }
    EXPECT_EQ(blockcount(perm), -1);
    dereferencepoint(&v);
    EXPECT_EQ(v.data, perm);
    freeblock(perm);
}

// A stream whose closing is counted.
int closes = 0;
FILE* countedstream() {
    cookie_io_functions_t io{};
    io.close = [](void*) -> int {
        ++closes;
        return 0;
    };
    return fopencookie(nullptr, "r+", io);
}

// A file cell as OPEN makes it, with its operand (a character vector).
Cell filecell(const char* path) {
    Cell c;
    std::memset(static_cast<void*>(&c), 0, sizeof c);
    c.kind = KFILE;
    c.representation = BINARY;
    c.marks = NAMED;
    c.name = stringdup(path);
    c.value.p[0] = countedstream();
    DataElement* operand = newsubarray();
    *operand = intvector(2);
    c.value.p[2] = operand;
    return c;
}

TEST(RefDeref, FileStreamIsClosedOnceByTheLastHolder) {
    closes = 0;
    DataElement f = scalarof(filecell("data/x"), HASFILE);
    DataElement g = f;
    referencepoint(&g);
    dereferencepoint(&f);  // an earlier holder leaves it open
    EXPECT_EQ(closes, 0);
    dereferencepoint(&g);
    EXPECT_EQ(closes, 1);

    // Closed by CLOSE: the release closes nothing again.
    closes = 0;
    DataElement h = scalarof(filecell("data/y"), HASFILE);
    DataElement k = h;
    referencepoint(&k);
    closefilecell(&h.data[0]);
    EXPECT_EQ(closes, 1);
    dereferencepoint(&h);
    dereferencepoint(&k);
    EXPECT_EQ(closes, 1);

    // A vector of two file cells held twice, copied into a second block.
    closes = 0;
    DataElement v = intvector(2);
    v.flags = ISVECTOR | HASFILE;
    v.data[0] = filecell("a");
    v.data[1] = filecell("b");
    DataElement w = v;
    referencepoint(&w);
    Cell* other = copiedcells(v.data, 2, false);
    DataElement u = v;
    u.data = other;
    increment(u.shape);
    closefilecell(&other[1]);  // CLOSE through the copy reaches every copy of the cell
    EXPECT_EQ(closes, 1);
    dereferencepoint(&v);
    dereferencepoint(&u);
    EXPECT_EQ(closes, 1);
    dereferencepoint(&w);
    EXPECT_EQ(closes, 2);
}

// A function body: header copy, a literal, an instruction, FUNCTIONEND, END.
struct Function {
    DataElement record;
    DataElement* body;
    void* scope;  // stands in for the function's own Scope
};

Function makefunction() {
    Function f;
    f.record = blank();
    f.record.rank = RK_FUNCTION;
    f.record.flags = ISFUNCTION;
    f.record.name = stringdup("MONADIC");
    f.record.arguments = 1;
    f.record.count = 4;
    f.body = static_cast<DataElement*>(newblockzero(5 * sizeof(DataElement)));
    f.record.body = f.body;
    f.body[0] = f.record;  // shares the header's name without a count
    f.body[0].data = reinterpret_cast<Cell*>(f.body);
    Cell one;
    setinteger(&one, 1);
    f.body[1] = scalarof(one, HASINTEGER);
    f.body[2] = blank();
    f.body[2].rank = RK_OPERATOR;
    f.body[2].flags = ISOPERATOR;
    f.body[2].opcode = op::ADD;
    f.body[2].name = stringdup("+");
    f.body[3] = blank();
    f.body[3].rank = RK_OPERATOR;
    f.body[3].flags = ISOPERATOR;
    f.body[3].opcode = op::FUNCTIONEND;
    f.body[3].name = stringdup(";");
    f.scope = newblockzero(40);
    f.body[3].link = f.scope;
    f.body[4] = blank();  // flags 0: the end
    return f;
}

std::vector<const void*> functionblocks(const Function& f) {
    return {f.record.name, f.body, f.body[1].data, f.body[2].name, f.body[3].name, f.scope};
}

TEST(RefDeref, FunctionValues) {
    Function f = makefunction();
    std::vector<const void*> blocks = functionblocks(f);
    std::vector<int64_t> start = countsof(blocks);
    DataElement copy = f.record;
    referencepoint(&copy);
    std::vector<int64_t> held = countsof(blocks);
    // Name, body, the literal's data and the two names each once more; the
    // FUNCTIONEND record has no data and counts only its name.
    std::vector<int64_t> want = start;
    for (int i = 0; i < 5; ++i) ++want[i];
    EXPECT_EQ(held, want);
    dereferencepoint(&copy);
    EXPECT_EQ(countsof(blocks), start);

    // A private copy of the body, as YIELD makes.
    DataElement* priv = copyfun(&f.record);
    EXPECT_EQ(blockcount(priv), 1);
    EXPECT_EQ(priv[0].data, reinterpret_cast<Cell*>(priv));
    EXPECT_EQ(priv[1].data, f.body[1].data);
    EXPECT_EQ(blockcount(f.body[1].data), 2);
    EXPECT_EQ(blockcount(f.body[2].name), 2);
    DataElement mine = f.record;
    increment(mine.name);
    mine.body = priv;
    dereferencepoint(&mine);
    EXPECT_EQ(countsof(blocks), start);

    dereferencepoint(&f.record);
    freeblock(f.scope);  // the Scope's release belongs to the symbol tables
}

// The texts of a body's polar literals are the body block's own, on the
// record that ends it: a holder of the records takes no count on them, a
// private copy of the body takes one, and a dying body gives its count back.
TEST(RefDeref, LiteralTextsBelongToTheBody) {
    Function f = makefunction();
    Cell polar{};
    putcell(polar, KCOMPLEX, POLAR, 0, 0, bitsof(2.0), bitsof(0.5), 0);
    DataElement literal;
    scalarrecord(&literal, polar);
    LiteralTextList list;
    list.add(1, &literal, "2p0.5");
    dereferencepoint(&literal);
    void* texts = list.block();
    givetexts(f.body, texts);
    EXPECT_EQ(literaltextsof(f.body), texts);
    increment(texts);  // watched from here
    DataElement copy = f.record;
    referencepoint(&copy);
    EXPECT_EQ(blockcount(texts), 2);
    dereferencepoint(&copy);
    EXPECT_EQ(blockcount(texts), 2);

    DataElement* priv = copyfun(&f.record);
    EXPECT_EQ(literaltextsof(priv), texts);
    EXPECT_EQ(blockcount(texts), 3);
    DataElement mine = f.record;
    increment(mine.name);
    mine.body = priv;
    dereferencepoint(&mine);
    EXPECT_EQ(blockcount(texts), 2);

    dereferencepoint(&f.record);
    EXPECT_EQ(blockcount(texts), 1);
    release(texts);
    freeblock(f.scope);
}

TEST(RefDeref, RecordsStoredAsCells) {
    Function f = makefunction();
    // A FUNCTION record and its body's records stored in one block of cells,
    // followed by a VARIABLE record.
    Cell* cells = newcells(6);
    std::memcpy(static_cast<void*>(cells), f.body, 5 * sizeof(DataElement));
    cells[0].kind = RK_FUNCTION;
    DataElement* var = reinterpret_cast<DataElement*>(&cells[5]);
    *var = blank();
    var->rank = RK_VARIABLE;
    var->flags = ISVARIABLE;
    var->name = stringdup("X");
    std::vector<const void*> blocks = {f.body[1].data, f.body[2].name, f.body[3].name, var->name};
    std::vector<int64_t> start = countsof(blocks);
    referencedataelems(cells, 6);
    std::vector<int64_t> held = countsof(blocks);
    for (size_t i = 0; i < blocks.size(); ++i) EXPECT_EQ(held[i], start[i] + 1) << i;
    dereferencedataelems(cells, 6);
    EXPECT_EQ(countsof(blocks), start);
    release(var->name);
    freeblock(cells);
    dereferencepoint(&f.record);
    freeblock(f.scope);
}

TEST(RefDeref, ImpossibleCellKindIs991) {
    Cell c[2];
    setinteger(&c[0], 1);
    setinteger(&c[1], 2);
    c[1].kind = 9;
    for (auto walk : {std::function<void()>([&] { referencedataelems(c, 2); }),
                      std::function<void()>([&] { dereferencedataelems(c, 2); })}) {
        int code = 0;
        deferreport = 1;
        try {
            walk();
        } catch (const Unwind& u) {
            code = u.code;
        }
        deferreport = 0;
        EXPECT_EQ(code, 991);
    }
}

TEST(RefDeref, CleanupStopsAtTheEnd) {
    DataElement prog[3] = {blank(), blank(), blank()};
    cleanup(prog);  // first record has flags 0: nothing to release
    Cell c;
    setinteger(&c, 3);
    prog[0] = scalarof(c, HASINTEGER);
    prog[1] = intvector(3);
    Cell* d0 = prog[0].data;
    Cell* d1 = prog[1].data;
    increment(d0);
    increment(d1);
    cleanup(prog);
    EXPECT_EQ(blockcount(d0), 1);
    EXPECT_EQ(blockcount(d1), 1);
    release(d0);
    release(d1);
    release(prog[1].shape);
    EXPECT_EQ(d0, nullptr);
}

TEST(RefDeref, Reallocate) {
    auto* p = static_cast<char*>(newblock(16));
    std::strcpy(p, "shared contents");
    increment(p);
    auto* q = static_cast<char*>(Reallocate(p, 64));
    EXPECT_NE(q, p);
    EXPECT_STREQ(q, "shared contents");
    EXPECT_EQ(blockcount(q), 1);
    EXPECT_EQ(blockcount(p), 2);
    // Fewer bytes than the old block holds: only those are copied.
    auto* r = static_cast<char*>(Reallocate(p, 6));
    EXPECT_EQ(std::memcmp(r, "shared", 6), 0);
    release(r);
    release(p);
    // The sole holder resizes in place (the contents move with it).
    auto* s = static_cast<char*>(Reallocate(p, 100000));
    EXPECT_STREQ(s, "shared contents");
    EXPECT_EQ(blockcount(s), 1);
    release(s);
    release(q);
    char* n = static_cast<char*>(Reallocate(nullptr, 10));
    EXPECT_EQ(blockcount(n), 1);
    release(n);
}

TEST(RefDeref, GivingUpTheDataKeepsTheShape) {
    DataElement x = intvector(4);
    Cell* shape = x.shape;
    dereferencedata(&x);
    EXPECT_EQ(x.data, nullptr);
    EXPECT_EQ(x.shape, shape);
    EXPECT_EQ(blockcount(shape), 1);
    release(x.shape);
}

TEST(RefDeref, DeepNestingNeedsNoDeepNativeStack) {
    constexpr int DEPTH = 200000;
    for (bool scalar : {false, true}) {
        DataElement v = intvector(1);
        for (int d = 0; d < DEPTH; ++d) {
            Cell c = subcell(v);
            if (scalar) {
                v = scalarof(c, STRUCTURED);
            } else {
                v = intvector(1);
                v.data[0] = c;
                v.flags = ISVECTOR | ISONEELEMENT | STRUCTURED;
            }
        }
        DataElement copy = v;
        referencepoint(&copy);
        dereferencepoint(&copy);
        dereferencepoint(&v);
        EXPECT_EQ(v.data, nullptr);
    }
}

TEST(RefDeref, ManyThreadsSharingOneValue) {
    DataElement v = nested(3, 3);
    std::vector<const void*> blocks;
    blocksof(&v, blocks);
    std::vector<int64_t> start = countsof(blocks);
    std::vector<std::thread> ts;
    for (int t = 0; t < 8; ++t) {
        ts.emplace_back([&v] {
            for (int i = 0; i < 2000; ++i) {
                DataElement h = v;
                referencepoint(&h);
                DataElement h2 = h;
                referencepoint(&h2);
                dereferencepoint(&h);
                dereferencepoint(&h2);
            }
        });
    }
    for (auto& t : ts) t.join();
    EXPECT_EQ(countsof(blocks), start);
    dereferencepoint(&v);
}

}  // namespace

}  // namespace test_refderef
}  // namespace
