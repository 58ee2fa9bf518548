// Symbol tables and scopes: hashing, entering and finding, forgetting and
// wiping, the chain of scopes, the fixed entries of #IO and #CT, and the
// collection of links that nothing holds any more.
#include <gtest/gtest.h>
#include "capture.h"

#include <cstring>
#include <string>

#include "runtime/exception.h"
#include "runtime/refderef.h"
#include "runtime/value.h"
#include "translator/symtab.h"

namespace {
namespace test_symtab {

namespace {

bool isempty(const HashEntry* e) { return e->name == emptyname; }

class Symtab : public ::testing::Test {
protected:
    void SetUp() override {
        initquads();
        large = makehashtab();
        base = makemeaning(large);
    }
    void TearDown() override {
        hashwipe(large);
        collectscopes(nullptr);
        release(base);
        release(large);
        initquads();
    }
    // Enters a name; the test keeps no reference of the string.
    HashEntry* enter(HashTable* t, const char* name) {
        char* s = stringdup(name);
        HashEntry* e = t[0].tablekind == 4 ? smallhashtab(t, s) : hashtab(t, s);
        if (e && e->name == s) release(s);
        return e;
    }
    // Two names that share a bucket of a small table: the second is chained.
    void collision(HashTable* t, std::string* first, std::string* second) {
        for (int i = 0;; ++i) {
            std::string n = "n" + std::to_string(i);
            HashEntry* e = enter(t, n.c_str());
            if (e >= t && e < t + SMALLBUCKETS) continue;
            for (int b = 0; b < SMALLBUCKETS; ++b)
                if (t[b].next == e) {
                    *first = t[b].name;
                    *second = n;
                    return;
                }
        }
    }

    HashTable* large = nullptr;
    Scope* base = nullptr;
};

TEST_F(Symtab, BucketsFollowThePearsonHash) {
    HashTable* small = makesmallhashtab();
    // "a" is byte 97: small bucket rand8[97 ^ 0]; large bucket rand8[97] * 256 + rand8[98].
    EXPECT_EQ(enter(small, "a"), &small[rand8[97]]);
    EXPECT_EQ(rand8[97], 240);
    EXPECT_EQ(enter(large, "a"), &large[rand8[97] * 256 + rand8[98]]);
    EXPECT_EQ(small[0].tablekind, 4);
    EXPECT_EQ(large[0].tablekind, 0);
    hashwipe(small);
    release(small);
}

TEST_F(Symtab, EnteringAndFinding) {
    char* s = stringdup("x");
    HashEntry* e = hashtab(large, s);
    EXPECT_EQ(e->name, s);
    EXPECT_EQ(blockcount(s), 2) << "a new entry takes one more reference; the caller keeps its own";
    // A symbol entered and never assigned holds an ADDRESS record with flags 0.
    EXPECT_EQ(e->value->rank, RK_ADDRESS);
    EXPECT_EQ(e->value->flags, 0u);
    EXPECT_EQ(e->value->data, nullptr);
    // Its chain ends with an empty sentinel.
    ASSERT_NE(e->next, nullptr);
    EXPECT_TRUE(isempty(e->next));
    EXPECT_EQ(e->next->next, nullptr);
    // Found again: the same entry, and one reference of the argument is given back.
    char* again = stringdup("x");
    increment(again);
    EXPECT_EQ(hashtab(large, again), e);
    EXPECT_EQ(blockcount(again), 1);
    release(again);
    release(s);
    EXPECT_EQ(checkhash(large, "x"), e);
    EXPECT_EQ(checkhash(large, "y"), nullptr);
    // Empty names: the large table has no entry for them; the small one answers its first empty entry.
    char* empty = stringdup("");
    EXPECT_EQ(hashtab(large, empty), nullptr);
    HashTable* small = makesmallhashtab();
    EXPECT_EQ(smallhashtab(small, empty), &small[0]);
    EXPECT_TRUE(isempty(&small[0]));
    EXPECT_EQ(checksmallhash(small, ""), nullptr);
    // enterin of an empty name enters nothing in either kind of table, and
    // keeps no copy of it (the leak checker sees one that nothing owns).
    EXPECT_EQ(enterin(large, ""), nullptr);
    EXPECT_EQ(enterin(small, ""), nullptr);
    release(empty);
    release(small);
}

TEST_F(Symtab, ForgettingKeepsChainsCompact) {
    HashTable* t = makesmallhashtab();
    std::string first, second;
    collision(t, &first, &second);
    HashEntry* head = checksmallhash(t, first.c_str());
    ASSERT_GE(head, t);
    ASSERT_LT(head, t + SMALLBUCKETS);
    ASSERT_EQ(std::string(head->next->name), second);
    DataElement* secondvalue = head->next->value;
    // Forgetting the first moves the second into the head.
    forgethash(head);
    EXPECT_EQ(std::string(head->name), second);
    EXPECT_EQ(head->value, secondvalue);
    EXPECT_EQ(checksmallhash(t, second.c_str()), head);
    EXPECT_EQ(checksmallhash(t, first.c_str()), nullptr);
    // Forgetting the last symbol leaves an empty entry that ends the chain.
    forgethash(head);
    EXPECT_TRUE(isempty(head));
    EXPECT_EQ(head->value, nullptr);
    EXPECT_EQ(head->next, nullptr);
    forgethash(head);  // an empty entry: nothing happens
    EXPECT_EQ(enter(t, second.c_str()), head) << "the empty head takes the next symbol";
    hashwipe(t);
    release(t);
}

TEST_F(Symtab, WipingReleasesNamesAndValues) {
    HashTable* t = makesmallhashtab();
    std::string first, second;
    collision(t, &first, &second);
    char* name = stringdup("kept");
    HashEntry* e = smallhashtab(t, name);
    DataElement* value = e->value;
    increment(value);
    EXPECT_EQ(blockcount(name), 2);
    hashwipe(t);
    EXPECT_EQ(blockcount(name), 1);
    EXPECT_EQ(blockcount(value), 1) << "the table gave back its reference of the value";
    for (int b = 0; b < SMALLBUCKETS; ++b) {
        EXPECT_TRUE(isempty(&t[b]));
        EXPECT_EQ(t[b].next, nullptr);
    }
    release(name);
    release(value);
    release(t);
}

TEST_F(Symtab, ChainOfScopes) {
    HashTable* t1 = makesmallhashtab();
    HashTable* t2 = makesmallhashtab();
    Scope* s1 = pushtable(base, t1);
    Scope* s2 = pushtable(s1, t2);
    EXPECT_EQ(s1->outer, base);
    EXPECT_EQ(s2->outer, s1);
    EXPECT_EQ(s2->base, base);
    EXPECT_EQ(base->inner, s1);
    EXPECT_EQ(s1->pushes, 1);
    HashEntry* outer = enter(large, "x");
    HashEntry* inner = enter(t1, "x");
    HashEntry* y = enter(large, "y");
    // Inner tables hide outer ones.
    EXPECT_EQ(checkmeaning(s2, "x"), inner);
    EXPECT_EQ(checkmeaning(base, "x"), outer);
    EXPECT_EQ(checkmeaning(s2, "y"), y);
    HashTable* where = nullptr;
    EXPECT_EQ(getsymandtab(s2, "y", &where, large), y);
    EXPECT_EQ(where, large);
    // A bound stops the search after its table.
    EXPECT_EQ(checksym_until(s2, "y", t1), nullptr);
    // meaning enters a missing name in the innermost table.
    char* z = stringdup("z");
    HashEntry* entered = meaning(s2, z, &where);
    EXPECT_EQ(entered, checksmallhash(t2, "z"));
    EXPECT_NE(entered, nullptr);
    EXPECT_EQ(where, t2);
    release(z);
    // Nothing beyond the base link is searched.
    HashTable* beyond = makesmallhashtab();
    Scope* far = makemeaning(beyond);
    enter(beyond, "far");
    base->outer = far;
    EXPECT_EQ(checkmeaning(s2, "far"), nullptr);
    EXPECT_NE(getsymandtab(s2, "far", &where, nullptr), nullptr);
    base->outer = nullptr;
    hashwipe(beyond);
    release(far);
    release(beyond);

    // Pushing the innermost table again only counts; a pop counts down.
    EXPECT_EQ(pushtable(s2, t2), s2);
    EXPECT_EQ(s2->pushes, 2);
    EXPECT_EQ(popsymtabs(s2), s2);
    // A fresh link survives its first pop with count 0; the second gives its outer
    // link and wipes its table when nothing else holds the link.
    EXPECT_EQ(popsymtabs(s2), s2);
    EXPECT_EQ(s2->pushes, 0);
    EXPECT_EQ(popsymtabs(s2), s1);
    EXPECT_EQ(checksmallhash(t2, "z"), nullptr);
    EXPECT_EQ(popsymtabs(s1), s1);
    EXPECT_EQ(popsymtabs(s1), base);
    EXPECT_EQ(checksmallhash(t1, "x"), nullptr);
    collectscopes(nullptr);
    release(t1);
    release(t2);
}

TEST_F(Symtab, PushingAnExistingLink) {
    HashTable* t = makesmallhashtab();
    Scope* s = pushtable(base, t);
    EXPECT_EQ(pushsymtabs(s, s), s);
    EXPECT_EQ(s->pushes, 1) << "a link pushed onto itself is not counted";
    EXPECT_EQ(pushsymtabs(base, s), s);
    EXPECT_EQ(s->pushes, 2);
    EXPECT_EQ(base->inner, s);
    EXPECT_EQ(pushsymtabs(s, base), base);
    EXPECT_EQ(base->pushes, -1) << "a permanent link never counts";
    popsymtabs(s);
    popsymtabs(s);
    popsymtabs(s);
    collectscopes(nullptr);
    release(t);
}

TEST_F(Symtab, SystemVariablesBypassTheTables) {
    char* io = stringdup("#IO");
    HashEntry* e = hashtab(large, io);
    EXPECT_EQ(e, &fixedsyms[2]);
    EXPECT_EQ(e->value, &quads[0][QUAD_IO]);
    EXPECT_EQ(e->name, io);
    EXPECT_EQ(blockcount(e->value), 999999999) << "releases of the entry's value never free the slot";
    char* small = stringdup("#IO");
    HashTable* t = makesmallhashtab();
    EXPECT_EQ(smallhashtab(t, small), &fixedsyms[2]);
    EXPECT_TRUE(isempty(&t[0]));
    EXPECT_EQ(checkhash(large, "#IO"), &fixedsyms[2]);
    EXPECT_EQ(checkmeaning(base, "#IO"), &fixedsyms[2]);
    release(io);
    release(small);
    release(t);

    // The entry holds one count on the slot's blocks, however often it is looked up.
    Cell* data = quads[0][QUAD_IO].data;
    EXPECT_EQ(blockcount(data), 2);
    char* io2 = stringdup("#IO");
    hashtab(large, io2);
    release(io2);
    EXPECT_EQ(blockcount(data), 2);
    // Given a new value (as SET does), the next lookup gives back the old block.
    increment(data);
    dereferencepoint(&quads[0][QUAD_IO]);
    quads[0][QUAD_IO].data = newcells(1);
    setinteger(quads[0][QUAD_IO].data, 0);
    EXPECT_EQ(blockcount(data), 2);
    char* io3 = stringdup("#IO");
    hashtab(large, io3);
    release(io3);
    EXPECT_EQ(blockcount(data), 1);
    release(data);
    EXPECT_EQ(blockcount(quads[0][QUAD_IO].data), 2);
    // Forgetting the entry leaves the slot's value in place.
    forgethash(&fixedsyms[QUAD_IO]);
    EXPECT_EQ(fixedsyms[QUAD_IO].value, nullptr);
    EXPECT_EQ(blockcount(quads[0][QUAD_IO].data), 1);
    EXPECT_EQ(quads[0][QUAD_IO].data[0].value.i[0], 0);
    EXPECT_EQ(checkhash(large, "#IO"), nullptr);

    struct {
        const char* what;
        void (*prepare)(DataElement* ct);
        const char* report;
        bool complexed;
    } cases[] = {
        {"a real", [](DataElement*) {}, "", false},
        {"no data",
         [](DataElement* ct) {
             dereferencepoint(ct);
             std::memset(static_cast<void*>(ct), 0, sizeof *ct);
         },
         "WARNING/ERROR: The #CT value is not numerically specified, unspecified results can be expected from verbs "
         "depending on the Comparison Tolerance",
         false},
        {"an integer vector of two",
         [](DataElement* ct) {
             dereferencepoint(ct);
             int64_t two = 2;
             Cell* cells = newcells(2);
             setinteger(&cells[0], 0);
             setinteger(&cells[1], 1);
             std::memset(static_cast<void*>(ct), 0, sizeof *ct);
             ct->rank = 1;
             ct->flags = ISVECTOR | HASINTEGER;
             ct->shape = makeshape(1, &two);
             ct->depth = 1;
             ct->count = 2;
             ct->last = 1;
             ct->data = cells;
         },
         "", true},
    };
    for (const auto& c : cases) {
        initquads();
        c.prepare(&quads[0][QUAD_CT]);
        char* ct = stringdup("#CT");
        capturestderr();
        HashEntry* f = hashtab(large, ct);
        EXPECT_EQ(capturedstderr(), c.report) << c.what;
        EXPECT_EQ(f, &fixedsyms[6]);
        EXPECT_EQ((quads[0][QUAD_CT].flags & COMPLEXED) != 0, c.complexed) << c.what;
        release(ct);
    }
}

// Links that records and inner links no longer hold are collected with their own tables.
TEST_F(Symtab, CollectingOwnLinks) {
    Scope* outer = pushowntable(base);
    Scope* inner = pushowntable(outer);
    HashEntry* a = enter(outer->table, "a");
    HashEntry* b = enter(inner->table, "b");
    DataElement* va = a->value;
    DataElement* vb = b->value;
    increment(va);
    increment(vb);
    // A record's count keeps a link; so does the creation count.
    increment(inner);
    releaseownlink(outer);
    collectscopes(base);
    EXPECT_EQ(blockcount(va), 2) << "the outer link of a live link stays";
    releaseownlink(inner);
    collectscopes(inner);
    EXPECT_EQ(blockcount(vb), 2) << "the chain being translated stays";
    collectscopes(base);
    EXPECT_EQ(blockcount(vb), 2) << "a record still holds the inner link";
    release(inner);
    collectscopes(base);
    EXPECT_EQ(blockcount(vb), 1) << "inner link gone, its table wiped";
    EXPECT_EQ(blockcount(va), 1) << "then its outer link";
    release(va);
    release(vb);
}

}  // namespace

}  // namespace test_symtab
}  // namespace
