// The memo key of a call: argument lists that are not the same to the bit
// get different keys, equal ones the same key, and every key is a symbol
// name (no zero byte) that a listing writes in its quoted form.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "session.h"
#include "testvalues.h"
#include "runtime/exception.h"
#include "runtime/memokey.h"

namespace {
namespace test_memokey {

namespace {

using namespace testvalues;
using testvalues::scalar;  // not the namespace of that name

// The key of a call of f on the `arguments` entries below it ("" when the
// call is not remembered).
std::string keyof(DataElement* first, int arguments, DataElement* f) {
    size_t capacity = 8;
    char* buffer = static_cast<char*>(newblock(capacity));
    std::string key;
    try {
        const size_t n = memokey(first, arguments, f, &buffer, &capacity);
        key.assign(buffer, n);
        EXPECT_EQ(std::strlen(buffer), n) << "a zero byte inside the key";
    } catch (...) {
        release(buffer);
        throw;
    }
    release(buffer);
    return key;
}

// Every key is a name that reads back: no zero byte, no 0x03 (no name in these
// keys holds one), a first byte that is no prefix and a second that AT does
// not take as one.
void expectname(const std::string& key, const std::string& what) {
    ASSERT_GE(key.size(), 2u) << what;
    EXPECT_EQ(key[0], '\x01') << what;
    EXPECT_EQ(std::string("$._").find(key[1]), std::string::npos) << what;
    EXPECT_EQ(key.find('\0'), std::string::npos) << what;
    EXPECT_EQ(key.find('\x03'), std::string::npos) << what;
}

class MemoKey : public SessionTest {
protected:
    // The key of the call that the sentence sets up: its arguments, then the
    // function on top.
    std::string key(const std::string& sentence) {
        clear();
        run(sentence);
        EXPECT_EQ(err, "") << sentence;
        EXPECT_EQ(sp->rank, RK_FUNCTION) << sentence;
        const int arguments = sp->arguments;
        EXPECT_EQ(depth(), arguments + 1) << sentence;
        std::string k = keyof(sp - arguments, arguments, sp);
        expectname(k, sentence);
        clear();
        return k;
    }
};

// Each group's calls differ, pairwise: the arguments (or the function) are not
// the same to the bit, though many print alike or share an address form.
TEST_F(MemoKey, CallsThatDifferGetDifferentKeys) {
    const std::vector<std::vector<std::string>> groups = {
        {"0 MONADIC RECIPROCAL ;", "-0.0 MONADIC RECIPROCAL ;", "0.0 MONADIC RECIPROCAL ;"},
        {"'ab' 'c' DYADIC DISCARD ;", "'a' 'bc' DYADIC DISCARD ;", "'abc' '' DYADIC DISCARD ;"},
        {"5 MONADIC ;", "5.0 MONADIC ;"},
        {"1 MONADIC ;", "1i0 MONADIC ;", "1j0 MONADIC ;", "1l0 MONADIC ;", "T MONADIC ;", "#SIN MONADIC ;",
         "1 1 = MONADIC ;"},
        {"2 MONADIC ;", "1p0 2 * MONADIC ;", "2i0 MONADIC ;"},
        {"(T F) MONADIC ;", "(1 0) MONADIC ;"},
        {"0#01000001 MONADIC ;", "'A' MONADIC ;", "65 MONADIC ;"},
        {"'' MONADIC ;", "() MONADIC ;", "() (0 3) RESHAPE MONADIC ;", "() (3 0) RESHAPE MONADIC ;",
         "() (0 0 0) RESHAPE MONADIC ;", "'' ENCLOSE MONADIC ;"},
        {"5 MONADIC ;", "'`\\E)`' MONADIC ;"},
        {"(1 2) MONADIC ;", "'(\\A\\B)' MONADIC ;", "(1 2) ENCLOSE MONADIC ;", "((1 2)) MONADIC ;"},
        {"('ab' 'c') MONADIC ;", "'((''ab'')(''c''))' MONADIC ;", "'abc' MONADIC ;"},
        {"#PI MONADIC ;", "3.141592653589793 MONADIC ;"},
        {"1 MONADIC 5 + ;", "1 MONADIC 5.0 + ;", "1 MONADIC 5 - ;", "1 MONADIC x + ;", "1 MONADIC y + ;",
         "1 MONADIC DUP 2 > IFYES DROP ;", "1 MONADIC DUP 2 > IFNO DROP ;", "1 MONADIC 'ab' 'c' ;",
         "1 MONADIC 'a' 'bc' ;"},
        {"MONADIC 1 + ; ENCLOSE MONADIC ;", "MONADIC 1.0 + ; ENCLOSE MONADIC ;", "1 ENCLOSE MONADIC ;"},
        {"@x MONADIC ;", "@y MONADIC ;", "'x' MONADIC ;"},
    };
    for (const auto& group : groups) {
        std::vector<std::string> keys;
        for (const std::string& s : group) keys.push_back(key(s));
        for (size_t i = 0; i < keys.size(); ++i)
            for (size_t j = i + 1; j < keys.size(); ++j)
                EXPECT_NE(keys[i], keys[j]) << group[i] << " and " << group[j];
    }
}

// The same arguments and function, however each was made, share one key.
TEST_F(MemoKey, EqualCallsShareTheirKey) {
    const std::vector<std::vector<std::string>> groups = {
        {"0.1 0.2 + MONADIC ;", "0.30000000000000004 MONADIC ;"},
        {"'abc' MONADIC ;", "'ab' 'c' CATENATE MONADIC ;"},
        {"3 MONADIC ;", "1 2 + MONADIC ;"},
        {"(1 'a' (2.5 'xy') #PI -0.0) 7 DYADIC 1 + ;", "(1 'a' (2.5 'xy') #PI -0.0) 7 DYADIC 1 + ;"},
        {"1000 INTERVAL 0.5 * MONADIC ;", "1000 INTERVAL 0.5 * MONADIC ;"},
        {"(1 2 3) MONADIC ;", "(3 2 1) REVERSE MONADIC ;"},
    };
    for (const auto& group : groups)
        for (size_t i = 1; i < group.size(); ++i) EXPECT_EQ(key(group[0]), key(group[i])) << group[i];
}

// Values that no sentence writes: each group's keys differ pairwise.
TEST(MemoKeyValues, ValuesThatDifferGetDifferentKeys) {
    using namespace shorthand;
    const double nan = std::nan("");
    const double payload = std::nan("7");
    auto emptyof = [](uint32_t kinds, std::vector<int64_t> shape) {
        Val v{shapedvalue(shape, {}, false)};
        v.e.flags = shapeflags(v.e.rank, 0) | kinds;
        v.e.depth = 1;
        return v;
    };
    auto named = [](Cell c, const char* name) {
        c.marks |= NAMED;
        c.name = stringdup(name);
        return scalar(c);
    };
    using Build = std::function<Val()>;
    const std::vector<std::vector<Build>> groups = {
        {[&] { return scalar(R(nan)); }, [&] { return scalar(R(-nan)); }, [&] { return scalar(R(payload)); }},
        {[] { return scalar(I(1)); }, [] { return scalar(I(1, NUMBER, PROBABLE)); },
         [] { return scalar(I(1, BINARY)); }},
        {[] { return scalar(A('A')); }, [] { return scalar(U('A')); }},
        {[] { return scalar(C(1, 0.5, POLAR)); }, [] { return scalar(C(1, 0.5, POLAR, DEGREES)); },
         [] { return scalar(C(1, 0.5, CARTESIAN)); }},
        {[] { return scalar(O({1, 2, 3, 4, 5, 6, 7, 8})); }, [] { return scalar(O({1, 2, 3, 4, 5, 6, 7, 9})); }},
        {[&] { return named(I(1), "a"); }, [&] { return named(I(1), "b"); }, [] { return scalar(I(1)); }},
        {[&] { return emptyof(HASASCII, {3, 0}); }, [&] { return emptyof(HASINTEGER, {3, 0}); },
         [&] { return emptyof(HASREAL, {3, 0}); }, [&] { return emptyof(0, {3, 0}); }},
        {[] { return make({F(), F()}); }, [] { return make({F()}); }, [] { return make({}); }},
        {[] {
             // An enclosed scalar: a vector of one nested cell marked as a scalar.
             Val v = make({sub(ints({1, 2}))});
             v.e.flags = (v.e.flags & ~(ISVECTOR | ISONEELEMENT)) | ISSCALAR;
             return v;
         },
         [] { return make({sub(ints({1, 2}))}); }},
    };
    DataElement f = function(1, 0, "MONADIC", {});
    for (size_t g = 0; g < groups.size(); ++g) {
        std::vector<std::string> keys;
        for (const Build& b : groups[g]) {
            Val v = b();
            keys.push_back(keyof(&v.e, 1, &f));
            expectname(keys.back(), "group " + std::to_string(g));
        }
        for (size_t i = 0; i < keys.size(); ++i)
            for (size_t j = i + 1; j < keys.size(); ++j) EXPECT_NE(keys[i], keys[j]) << "group " << g << ": " << i << ", " << j;
    }
    dereferencepoint(&f);
}

// What the function cannot see of an argument leaves its key as it was:
// ISPROBABLE (the memo clears it) and ISSTRUCTURE (set by some producers).
TEST(MemoKeyValues, FlagsNoWordReadsLeaveTheKey) {
    DataElement f = function(1, 0, "MONADIC", {});
    Val v = make({shorthand::I(1), sub(chars("ab"))});
    const std::string plain = keyof(&v.e, 1, &f);
    for (uint32_t flag : {uint32_t(ISPROBABLE), uint32_t(ISSTRUCTURE)}) {
        v.e.flags ^= flag;
        EXPECT_EQ(keyof(&v.e, 1, &f), plain) << flag;
        v.e.flags ^= flag;
    }
    dereferencepoint(&f);
}

// Every byte a number can give (integers whose digits take every value,
// characters 0 to 255) stays out of the bytes a name cannot hold, and two
// large values that differ in their last cell only differ in their keys.
TEST(MemoKeyValues, LargeValuesOfEveryByte) {
    std::vector<int64_t> range;
    for (int64_t i = -70000; i <= 70000; ++i) range.push_back(i);
    range.push_back(INT64_MIN);
    range.push_back(INT64_MAX);
    std::string all;
    for (int c = 0; c < 256; ++c) all.push_back(char(c));
    DataElement f = function(2, 0, "DYADIC", {});
    Val a[2] = {ints(range), chars(all)};
    const std::string key = keyof(&a[0].e, 2, &f);
    expectname(key, "every byte");
    std::set<unsigned char> bytes(key.begin(), key.end());
    EXPECT_EQ(bytes.size(), 256u - 3u);  // all but 0x00, 0x02 and 0x03
    a[0].e.data[range.size() - 1].value.i[0] -= 1;
    EXPECT_NE(keyof(&a[0].e, 2, &f), key);
    dereferencepoint(&f);
}

// A call whose arguments no key tells apart is not remembered (the length 0):
// the address of a frame's slot, a record laid over a cell.
TEST(MemoKeyValues, UnkeyableArguments) {
    DataElement f = function(1, 0, "MONADIC", {});
    DataElement local{};
    local.rank = RK_ADDRESS;
    local.flags = ISADDRESS | ISLOCAL;
    EXPECT_EQ(keyof(&local, 1, &f), "");
    Cell record{};
    record.kind = RK_LOCALVARIABLE;
    Val v = make({shorthand::I(1), record});
    EXPECT_EQ(keyof(&v.e, 1, &f), "");
    dereferencepoint(&f);
}

TEST(MemoKeyValues, DeepNestingIsRefused) {
    DataElement f = function(1, 0, "MONADIC", {});
    Val v = ints({7});
    for (int i = 0; i < 2100; ++i) v = make({sub(std::move(v))});
    EXPECT_THROW(keyof(&v.e, 1, &f), Unwind);
    dereferencepoint(&f);
}

}  // namespace

}  // namespace test_memokey
}  // namespace
