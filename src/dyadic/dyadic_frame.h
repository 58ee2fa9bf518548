// The frame shared by every dyadic scalar function.
//
// A function supplies only its element rules, one per pair of cell kinds, its
// refusal mask and a few constants, as a struct Fn (see `AddOp` in add.cpp):
//   opcode, refuse (the flags that are error 17), tolerant (reads #CT),
//   scalarfirst (a recursion pushes the extended scalar's part below the
//   other one, whichever side it came from);
//   partner(kind): 0 when a simple cell of that kind may meet a nested cell,
//   else the error of such a pair;
//   defined<KL, KR>(): the pair has a rule; canfail<KL, KR>(): its rule can
//   raise an error (ruleerror) or allocate (an octonion result);
//   rule<KL, KR>(out, x, y, ctx, flops): the element rule;
//   optionally norule<KL, KR>(): the error of a pair without a rule (default 162).
// `makeop` turns the description into a `DyadicOp`: the
// homogeneous loops (one per kind pair and extension layout, no per-cell
// dispatch) and the per-cell rule table are instantiated from the same rule
// templates, so the two paths cannot drift apart. `run` is the driver frame
// (operands, conformability, extension, storage, split, nested cells, result
// flags, counters and the pop); `work` is the slice-worker frame.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>

#include "../runtime/value.h"
#include "dyadic.h"

namespace dyadicframe {

// How the cells of the two operands meet.
enum Layout : uint8_t {
    SAME = 0,         // both arrays of one shape: cell i with cell i
    RIGHTSCALAR = 1,  // the right operand is scalar-like and extended over the left
    LEFTSCALAR = 2,   // the left operand is scalar-like and extended over the right
};

// What an element rule may read besides its two cells.
struct RuleCtx {
    // The result overwrites the right operand's cells: rules that keep the
    // representation and marks of the overwritten cell read the right cell.
    bool carrierright;
    // The source cell of a complex-plus-complex sum is the right operand's
    // (same-shape operands whose result goes into the right operand's block).
    bool sourceright;
    // The right operand is the scalar-like one extended over the left.
    bool rightextended;
    // #CT of the operation (tolerant functions only).
    double ct;
    // For the reports of rules that raise errors of their own (ruleerror).
    DataElement* record;
    DataElement** psp;
};

// A rule's own error (for example 149, 994): reported once with the
// operation's record (on the main thread only) and unwound. The pair's rule
// must say canfail, so that no operand is written in place before it.
[[noreturn]] void ruleerror(int code, const RuleCtx& c);

// What one slice produced.
struct SliceOut {
    uint32_t produced = 0;  // kind bits of the result cells (and STRUCTURED)
    uint64_t flops = 0;     // counted as an integer: no floating-point chain in the loops
    int32_t maxdepth = 0;   // deepest nested value placed in a result cell
};

struct DyadicOp;

// Everything a slice needs; fixed when the operation's storage is chosen and
// handed unchanged to the coprocessors.
struct SliceCtx {
    RuleCtx rule;
    const DyadicOp* op;
    const Cell* lcells;
    const Cell* rcells;
    Cell* res;
    uint8_t layout;
    uint8_t freshbyte;   // the mode byte after the storage choice (nested calls get it minus 2)
    uint32_t lflags, rflags, combined;
    DataElement* record;
    DataElement* quads;
    DataElement** psp;   // the driver's stack pointer (for reports)
    int32_t depth;       // nesting level of the call that owns the slice
    int64_t avail;       // stack entries free above that call's top
};

// One element rule: writes `out` from x (left) and y (right), returns the
// kind bit produced, adds its floating-point operations to `flops`. It reads
// everything it needs from x and y before it writes `out` (out may be either).
using CellRule = uint32_t (*)(Cell& out, const Cell& x, const Cell& y, const RuleCtx& c, uint64_t& flops);
// Result cells [lo, end) of an operation.
using SliceFn = void (*)(const SliceCtx& c, size_t lo, size_t end, SliceOut& o);

constexpr int NKINDS = 12;  // cell kinds 0..11 index the tables

struct DyadicOp {
    uint16_t opcode;
    uint32_t refuse;     // error 17 when the combined flags meet it
    bool tolerant;       // reads #CT
    bool scalarfirst;    // a recursion pushes the extended scalar's part below the other
    DyadicDriver driver; // called again for nested cells
    SliceFn homo[3][NKINDS][NKINDS];  // by layout, left kind, right kind; null: no rule
    CellRule cell[NKINDS][NKINDS];    // null: no rule
    bool canfail[NKINDS][NKINDS];     // the rule can raise an error (or allocate)
    int16_t norule[NKINDS][NKINDS];   // the error of a pair without a rule (162 or 994)
    int16_t partner[NKINDS];          // 0: a simple cell of this kind can partner a nested
                                      // one; else the error of such a pair
};

// The driver frame: (address of the stack pointer, record, quads, mode).
void run(const DyadicOp& op, DataElement** psp, DataElement* record, DataElement* quads, int mode);
// The slice-worker frame, run on coprocessor thread t.
void work(DataElement** element, DataElement* record, DataElement* quads, int t);

// Deepest nesting of the recursion into nested cells (on every thread); one
// level more is error 806.
constexpr int MAXNESTING = 1000;

// Cells [lo, end) become integer zeros: a fresh block stays fully valid when a
// slice stops on an error.
void fillinert(Cell* res, size_t lo, size_t end);

// ---------------------------------------------------------------------------
// Cell writers used by the rules.

inline void putinteger(Cell& out, int64_t v, uint16_t rep, uint16_t marks) {
    setinteger(&out, v);
    out.representation = rep;
    out.marks = marks;
}
inline void putreal(Cell& out, double v, uint16_t rep, uint16_t marks) {
    setreal(&out, v);
    out.representation = rep;
    out.marks = marks;
}
inline void putcomplex(Cell& out, double re, double im, uint16_t rep, uint16_t marks) {
    out.kind = KCOMPLEX;
    out.representation = rep;
    out.marks = marks;
    out.name = nullptr;
    out.value.d[0] = re;
    out.value.d[1] = im;
    out.value.i[2] = 0;
}
// A cell of the given kind holding a block: a nested value's record or octonion components.
inline void putblockcell(Cell& out, int32_t kind, void* block, uint16_t rep, uint16_t marks) {
    out.kind = kind;
    out.representation = rep;
    out.marks = marks;
    out.name = nullptr;
    out.value.p[0] = block;
    out.value.p[1] = nullptr;
    out.value.p[2] = nullptr;
}
inline void putquaternion(Cell& out, const double* q, uint16_t rep, uint16_t marks) {
    out.kind = KQUATERNION;
    out.representation = rep;
    out.marks = marks;
    out.re = q[0];
    out.value.d[0] = q[1];
    out.value.d[1] = q[2];
    out.value.d[2] = q[3];
}
// A new OctonionBlock (error 27 when there is none) holding o; the cell's name is empty.
void putoctonion(Cell& out, const double* o, uint16_t rep, uint16_t marks);

// A BOOLEAN cell holds 0 or 1; any other result value is a NUMBER.
inline uint16_t keepboolean(uint16_t rep, double v) {
    return (rep == BOOLEAN && v != 0.0 && v != 1.0) ? static_cast<uint16_t>(NUMBER) : rep;
}

// ---------------------------------------------------------------------------
// Instantiation of a function's loops and tables.

template <class Fn, int KL, int KR>
uint32_t cellrule(Cell& out, const Cell& x, const Cell& y, const RuleCtx& c, uint64_t& flops) {
    return Fn::template rule<KL, KR>(out, x, y, c, flops);
}

// One homogeneous loop: every left cell has kind KL and every right cell KR.
template <class Fn, int KL, int KR, int LAYOUT>
void homoloop(const SliceCtx& c, size_t lo, size_t end, SliceOut& o) {
    const Cell* L = c.lcells;
    const Cell* R = c.rcells;
    Cell* res = c.res;
    const RuleCtx rc = c.rule;
    uint32_t produced = 0;
    uint64_t flops = 0;
    // The extended cell is read once (the result may overwrite it when the
    // operation has a single cell).
    Cell scalar;
    if constexpr (LAYOUT == LEFTSCALAR) scalar = L[0];
    if constexpr (LAYOUT == RIGHTSCALAR) scalar = R[0];
    size_t i = lo;
    auto body = [&]() {
        for (; i < end; ++i) {
            const Cell& x = (LAYOUT == LEFTSCALAR) ? scalar : L[i];
            const Cell& y = (LAYOUT == RIGHTSCALAR) ? scalar : R[i];
            produced |= Fn::template rule<KL, KR>(res[i], x, y, rc, flops);
        }
    };
    if constexpr (Fn::template canfail<KL, KR>()) {
        try {
            body();
        } catch (...) {
            fillinert(res, i, end);
            o.produced |= produced;
            o.flops += flops;
            throw;
        }
    } else {
        body();
    }
    o.produced |= produced;
    o.flops += flops;
}

template <class Fn, int LAYOUT, int KL, int KR>
constexpr SliceFn homopick() {
    if constexpr (Fn::template defined<KL, KR>()) return &homoloop<Fn, KL, KR, LAYOUT>;
    else return nullptr;
}

template <class Fn, int KL, int KR>
constexpr CellRule cellpick() {
    if constexpr (Fn::template defined<KL, KR>()) return &cellrule<Fn, KL, KR>;
    else return nullptr;
}

template <class Fn, int KL, int KR>
constexpr bool failpick() {
    if constexpr (Fn::template defined<KL, KR>()) return Fn::template canfail<KL, KR>();
    else return false;
}

// The error of a pair without a rule: the function's norule<KL, KR>() when it
// gives one, else 162.
template <class Fn, int KL, int KR>
constexpr int16_t norulepick() {
    if constexpr (requires { Fn::template norule<KL, KR>(); }) return Fn::template norule<KL, KR>();
    else return 162;
}

template <class Fn, int KL, int... KR>
constexpr void fillrow(DyadicOp& o, std::integer_sequence<int, KR...>) {
    ((o.homo[SAME][KL][KR] = homopick<Fn, SAME, KL, KR>(),
      o.homo[RIGHTSCALAR][KL][KR] = homopick<Fn, RIGHTSCALAR, KL, KR>(),
      o.homo[LEFTSCALAR][KL][KR] = homopick<Fn, LEFTSCALAR, KL, KR>()),
     ...);
    ((o.cell[KL][KR] = cellpick<Fn, KL, KR>()), ...);
    ((o.canfail[KL][KR] = failpick<Fn, KL, KR>()), ...);
    ((o.norule[KL][KR] = norulepick<Fn, KL, KR>()), ...);
}

template <class Fn, int... KL>
constexpr void filltables(DyadicOp& o, std::integer_sequence<int, KL...> kinds) {
    (fillrow<Fn, KL>(o, kinds), ...);
}

// The element kinds that rules exist for: characters to octonions.
using RuleKinds = std::integer_sequence<int, KASCII, KUNICODE, KINTEGER, KREAL, KCOMPLEX, KQUATERNION, KOCTONION>;

template <class Fn>
constexpr DyadicOp makeop(DyadicDriver driver) {
    DyadicOp o{};
    for (int l = 0; l < NKINDS; ++l)
        for (int r = 0; r < NKINDS; ++r) o.norule[l][r] = 162;
    o.opcode = Fn::opcode;
    o.refuse = Fn::refuse;
    o.tolerant = Fn::tolerant;
    o.scalarfirst = Fn::scalarfirst;
    o.driver = driver;
    filltables<Fn>(o, RuleKinds{});
    for (int k = 0; k < NKINDS; ++k) o.partner[k] = Fn::partner(k);
    return o;
}

}  // namespace dyadicframe
