// One rule for BOOLEAN results: a cell whose representation is BOOLEAN holds
// 0 or 1 (every component of a hypercomplex cell 0 or 1), whichever function
// made it. Every monadic and dyadic scalar function, and REDUCE with every
// dyadic one, runs over BOOLEAN operands and partners of every kind; each
// result cell must keep the rule.
#include <functional>
#include <string>
#include <vector>

#include "capture.h"
#include "parallel/coprocessor.h"
#include "runtime/instructions.h"
#include "scalartests.h"
#include "structural/structural.h"

namespace {
namespace test_boolean {

namespace {

using namespace testvalues;
using scalartests::Outcome;

bool truth(double v) { return v == 0.0 || v == 1.0; }

// Where a value breaks the rule: empty when nowhere.
std::string breach(const DataElement& e);

std::string breach(const Cell& c) {
    if (c.kind == KSUBARRAY) return breach(*static_cast<const DataElement*>(c.value.p[0]));
    if (c.representation != BOOLEAN) return "";
    bool ok = true;
    switch (c.kind) {
        case KINTEGER: ok = c.value.i[0] == 0 || c.value.i[0] == 1; break;
        case KREAL: ok = truth(c.value.d[0]); break;
        case KCOMPLEX: ok = truth(c.value.d[0]) && truth(c.value.d[1]); break;
        case KQUATERNION: ok = truth(c.re) && truth(c.value.d[0]) && truth(c.value.d[1]) && truth(c.value.d[2]); break;
        case KOCTONION: {
            const double* o = static_cast<const double*>(c.value.p[0]);
            for (int k = 0; k < 8; ++k) ok = ok && truth(o[k]);
            break;
        }
        default: break;  // characters are no numbers
    }
    return ok ? "" : "a BOOLEAN cell of kind " + std::to_string(c.kind) + " that holds neither 0 nor 1";
}

std::string breach(const DataElement& e) {
    if (e.rank < 0 || !e.data) return "";
    for (uint32_t i = 0; i < e.count; ++i) {
        std::string b = breach(e.data[i]);
        if (!b.empty()) return b;
    }
    return "";
}

using Maker = std::function<Val()>;

Val one(Cell c) { return testvalues::scalar(c); }

Val octonion(std::array<double, 8> a, uint16_t rep) { return one(octcell(a, rep)); }

// BOOLEAN operands of every kind, one by one and in vectors.
std::vector<std::pair<const char*, Maker>> booleans() {
    return {
        {"T", [] { return one(intcell(1, BOOLEAN)); }},
        {"F", [] { return one(intcell(0, BOOLEAN)); }},
        {"probable T", [] { return one(intcell(1, BOOLEAN, PROBABLE)); }},
        {"real T", [] { return one(realcell(1.0, BOOLEAN)); }},
        {"real F", [] { return one(realcell(0.0, BOOLEAN)); }},
        {"complex T", [] { return one(complexcell(1.0, 1.0, BOOLEAN)); }},
        {"quaternion T", [] { return one(quatcell(1.0, 0.0, 1.0, 1.0, BOOLEAN)); }},
        {"octonion T", [] { return octonion({1, 1, 0, 0, 1, 0, 0, 1}, BOOLEAN); }},
        {"T F T", [] { return make({intcell(1, BOOLEAN), intcell(0, BOOLEAN), intcell(1, BOOLEAN)}); }},
    };
}

// The partners: the booleans, numbers of every kind and sign, and integers
// marked PROBABLE (which OR combines bit by bit).
std::vector<std::pair<const char*, Maker>> partners() {
    std::vector<std::pair<const char*, Maker>> p = booleans();
    std::vector<std::pair<const char*, Maker>> more = {
        {"2", [] { return one(intcell(2)); }},
        {"-1", [] { return one(intcell(-1)); }},
        {"0", [] { return one(intcell(0)); }},
        {"probable -1", [] { return one(intcell(-1, NUMBER, PROBABLE)); }},
        {"probable 6", [] { return one(intcell(6, NUMBER, PROBABLE)); }},
        {"0.5", [] { return one(realcell(0.5)); }},
        {"-2.5", [] { return one(realcell(-2.5)); }},
        {"1e300", [] { return one(realcell(1e300)); }},
        {"2i-1", [] { return one(complexcell(2.0, -1.0)); }},
        {"quaternion", [] { return one(quatcell(0.5, 2.0, -1.0, 3.0)); }},
        {"octonion", [] { return octonion({0.5, 2, -1, 3, 0, 1, 0, 2}, CARTESIAN); }},
        {"2 -1 0.5", [] { return make({intcell(2), intcell(-1), realcell(0.5)}); }},
    };
    p.insert(p.end(), more.begin(), more.end());
    return p;
}

std::string name(int opcode) { return Instructions[opcode]; }

TEST(BooleanResults, EveryMonadicFunction) {
    for (int opcode = 0; opcode < 270; ++opcode) {
        if (!monadicdriver(opcode)) continue;
        for (auto& [what, x] : partners()) {
            SCOPED_TRACE(name(opcode) + " of " + what);
            Outcome o = scalartests::monadic(opcode, x());
            if (!o.error) {
                EXPECT_EQ(breach(o.value.e), "");
            }
        }
    }
}

TEST(BooleanResults, EveryDyadicFunction) {
    for (int opcode = 0; opcode < 270; ++opcode) {
        if (!dyadicdriver(opcode)) continue;
        auto check = [opcode](const std::string& what, Val x, Val y) {
            SCOPED_TRACE(what + " " + name(opcode));
            Outcome o = scalartests::dyadic(opcode, std::move(x), std::move(y));
            if (!o.error) {
                EXPECT_EQ(breach(o.value.e), "");
            }
        };
        for (auto& [bwhat, b] : booleans())
            for (auto& [pwhat, p] : partners()) {
                check(std::string(bwhat) + " " + pwhat, b(), p());
                check(std::string(pwhat) + " " + bwhat, p(), b());
            }
    }
}

// REDUCE with every dyadic function over runs that mix BOOLEAN cells with
// numbers: the partial results pass through the functions themselves.
TEST(BooleanResults, ReduceWithEveryFunction) {
    std::vector<std::pair<const char*, Maker>> runs = {
        {"T T T", [] { return make({intcell(1, BOOLEAN), intcell(1, BOOLEAN), intcell(1, BOOLEAN)}); }},
        {"T 2 -1", [] { return make({intcell(1, BOOLEAN), intcell(2), intcell(-1)}); }},
        {"probable 1 -1", [] { return make({intcell(1, NUMBER, PROBABLE), intcell(-1, NUMBER, PROBABLE)}); }},
        {"T 0.5 T", [] { return make({intcell(1, BOOLEAN), realcell(0.5), intcell(1, BOOLEAN)}); }},
    };
    for (int opcode = op::ADD; opcode <= op::NOTEQUIVALENT; ++opcode) {
        if (!dyadicdriver(opcode)) continue;
        DataElement record = oprecord(op::REDUCE, nullptr, static_cast<uint16_t>(opcode));
        for (auto& [what, run] : runs) {
            SCOPED_TRACE(std::string(what) + " " + name(opcode) + " REDUCE");
            Val v = run();
            stack[1] = v.e;
            v.e = DataElement{};
            DataElement* sp = &stack[1];
            capturestderr();
            try {
                reduce(&sp, &record, quads[0]);
                wait_for_coprocessors();
                EXPECT_EQ(breach(stack[1]), "");
            } catch (const Unwind&) {
            }
            capturedstderr();
            dereferencepoint(&stack[1]);
            std::memset(static_cast<void*>(&stack[1]), 0, sizeof(DataElement));
        }
    }
}

}  // namespace

}  // namespace test_boolean
}  // namespace
