// What a scalar function's element rules see, and the services both scalar
// frames share: the rule context, reporting and unwinding, the release of a
// fresh block and of a holder's data, the operation counters, and the bases
// that give a function's rule struct its defaults.
//
// A monadic function is a struct derived from MonadicRule with
//   template <int K> static constexpr bool defined();   K has a rule
//   template <int K> static uint32_t rule(Cell& out, const Cell& x, const RuleCtx& c, uint64_t& flops);
// a dyadic one a struct derived from DyadicRule with
//   template <int KL, int KR> static constexpr bool defined();
//   template <int KL, int KR> static uint32_t rule(Cell& out, const Cell& x, const Cell& y, const RuleCtx& c, uint64_t& flops);
// and either may override the defaults below. A rule reads its argument cells
// before it writes `out` (out may be one of them), writes every field of out
// (the writers of cells.h do), returns the has-flag of the kind it wrote, and
// adds its floating-point operations to `flops`.
#pragma once

#include <cstdint>
#include <cstring>

#include "../runtime/value.h"
#include "cells.h"
#include "kinds.h"

namespace scalar {

// The data stack's usable entries (one half, less its sentinel and the
// entry below the first): no recursion into nested cells goes deeper.
// A recursion uses stack entries above its operands (monadic one per level,
// dyadic two), the same on every thread; beyond what is left, error 806.
constexpr int MAXNESTING = 16582;
// Entries left above `top` for a recursion: the room below the stack's last
// usable entry, or the whole stack for a value that is not on the stack.
int64_t stackroom(const DataElement* top);

// What an element rule may read besides its cells.
struct RuleCtx {
    double ct = 0.0;               // #CT of the operation, read once as a real (tolerant functions)
    bool fresh = true;             // the result cells are a new block (false: written over an argument's)
    bool carrierright = false;     // dyadic: the result overwrites the right operand's cells
    bool sourceright = false;      // dyadic: same-shape operands, result into the right operand's block
    bool rightextended = false;    // dyadic: the right operand is the scalar-like one, extended over the left
    int32_t depth = 0;             // nesting level of the call (0: called by the machine)
    int64_t* prng = nullptr;       // generator state of the thread (functions that draw)
    DataElement* record = nullptr; // the operation's record (reports)
    DataElement* quads = nullptr;  // the system variables of the operation
    DataElement** psp = nullptr;   // the stack pointer shown by reports (null: none)
};

// The context of an operation: its record and system variables, this
// thread's generator state, and #CT as given.
RuleCtx operationcontext(DataElement* record, DataElement* quads, double ct);
// #CT of an operation, read once as a real (an integer converted; 1e-15 when missing).
double operationct(const DataElement* quads);

// Report an error once and unwind: on the main thread (and outside a split
// job's own slice) the report is made with the record and the stack pointer;
// elsewhere the code only travels with the Unwind.
[[noreturn]] void fail(int code, DataElement** psp, DataElement* record);
// A rule's own error (for example 164 or 149), reported as above. The kind
// (pair) whose rule calls it must say canfail(), so that nothing is written
// over an argument before it.
[[noreturn]] void ruleerror(int code, const RuleCtx& c);
// A cell kind that no rule takes was met where the checks let it through (991).
[[noreturn]] void impossible();

// Count an operation of n element operations and `flops` floating-point
// operations on this thread; a top-level call (depth 0 on the main thread)
// also closes the operation's floating-point count.
void countoperation(uint32_t n, uint64_t flops, bool toplevel);

// An octonion result of the components o over the argument cell x: stored in
// x's own block when the frame works in place and nothing else holds that
// block, else in a new one (in place the old block's count is then given up).
// The cell keeps x's octonion name (a new block's cell counts it once more).
inline void putoctonionover(Cell& out, const Cell& x, const double* o, uint16_t rep, uint16_t marks,
                            const RuleCtx& c) {
    double* old = static_cast<double*>(x.value.p[0]);
    char* name = x.name;
    double* block;
    if (!c.fresh && soleholder(old)) {
        block = old;
    } else {
        block = newoctonion();
        if (c.fresh) increment(name);
        else release(old);
    }
    std::memmove(block, o, 8 * sizeof(double));
    putcell(out, KOCTONION, resultrep(rep, block, 8), marks, reinterpret_cast<int64_t>(name),
            reinterpret_cast<int64_t>(block), 0, 0);
}

// ---------------------------------------------------------------------------
// Defaults of a function's rules.

struct MonadicRule {
    // The function reads #CT (RuleCtx::ct).
    static constexpr bool tolerant = false;
    // Kinds (has-flags) whose cells cellerror() tests, one by one, before
    // anything is written; cellerror gives 0 or the error of that cell.
    static constexpr uint32_t checked = 0;
    static int cellerror(const Cell&) { return 0; }
    // A cell of kind K in a mixed value is passed over unchanged (a value of
    // kind K alone is still norule<K>()).
    template <int K>
    static constexpr bool passover() { return false; }
    // The rule of kind K can raise an error (ruleerror) other than 27: such
    // values are computed into a new block, never written in place.
    template <int K>
    static constexpr bool canfail() { return false; }
    // The error of a kind without a rule.
    template <int K>
    static constexpr int norule() { return 994; }
    // The error of a kind without a rule met in a mixed value, when it is not
    // norule<K>() (0: the same).
    template <int K>
    static constexpr int norulemixed() { return 0; }
    // The loop of a value of kind K alone runs plain<K>(), with rule<K>()'s
    // arguments, where this is true: the rule's plain formula, which gives
    // the same cell and counts as the rule, or 0 for a cell that needs more
    // (a value at the ends of the range), with nothing written and nothing
    // counted (neither in its count nor on the thread's); the loop leaves
    // its run of plain cells for rule<K>() on that cell. No call then sits
    // in the run, and its values keep their registers.
    template <int K>
    static constexpr bool plainfirst() { return false; }
};

// A monadic rule defined on every number kind (integer to octonion).
struct NumericRule : MonadicRule {
    template <int K>
    static constexpr bool defined() { return isnumber(K); }
};

// The defaults of a monadic function of every 8-bit character and number,
// which passes a 16-bit character in a mixed value over.
struct CharacterAndNumberRule : MonadicRule {
    template <int K>
    static constexpr bool defined() { return K == KASCII || isnumber(K); }
    template <int K>
    static constexpr bool passover() { return K == KUNICODE; }
};

struct DyadicRule {
    // Operand flags that are error 17 (addresses and characters by default).
    static constexpr uint32_t refuse = ISADDRESS | HASASCII | HASUNICODE;
    // The function reads #CT (RuleCtx::ct).
    static constexpr bool tolerant = false;
    // A recursion into a nested cell pushes the extended scalar's part below
    // the other one, whichever side it came from.
    static constexpr bool scalarfirst = false;
    // 0 when a simple cell of kind k may meet a nested cell, else the error.
    static constexpr int16_t partner(int k) { return isnumber(k) ? 0 : 162; }
    // 0, or the error of an extended scalar cell of kind k against an array
    // whose cells are read one by one (mixed or nested), raised before any
    // cell is computed.
    static constexpr int16_t extendederror(int) { return 0; }
    // 0, or the error of a right operand with nested cells against a left
    // operand of the same shape whose cells are all of one simple kind,
    // raised before any cell is computed (0: the nested cells recurse).
    static constexpr int16_t nestedrightofonekind = 0;
    // The rule of the pair can raise an error (ruleerror) or allocate (an
    // octonion result): never written in place.
    template <int KL, int KR>
    static constexpr bool canfail() { return KL == KOCTONION || KR == KOCTONION; }
    // The error of a pair without a rule.
    template <int KL, int KR>
    static constexpr int norule() { return 162; }
    // The loops of cells of the kinds KL and KR alone run plain<KL, KR>()
    // where this is true: see MonadicRule::plainfirst.
    template <int KL, int KR>
    static constexpr bool plainfirst() { return false; }
};

// A dyadic function of integers, reals and complex numbers: a quaternion or
// octonion with another number is an implementation restriction (994), any
// other pair without a rule incompatible (162).
struct ComplexDomainRule : DyadicRule {
    static constexpr bool takes(int k) { return k == KINTEGER || k == KREAL || k == KCOMPLEX; }
    template <int KL, int KR>
    static constexpr bool defined() { return takes(KL) && takes(KR); }
    template <int KL, int KR>
    static constexpr int norule() { return isnumber(KL) && isnumber(KR) ? 994 : 162; }
};

}  // namespace scalar
