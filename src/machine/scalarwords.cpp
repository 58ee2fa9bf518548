// The scalar family: the monadic and dyadic scalar functions, each run by its
// frame's driver (registered in src/monadic/table.cpp and src/dyadic/table.cpp).
// A function without a driver is refused with 993.
#include "dispatch.h"

#include "../dyadic/dyadic.h"
#include "../monadic/monadic.h"
#include "../runtime/opcodes.h"
#include "../runtime/refderef.h"
#include "../parallel/coprocessor.h"
#include "machine.h"

namespace {

Outcome monadicscalar(Level& L, DataElement* record) {
    const int c = record->opcode;
    MonadicDriver driver = monadicdriver(c);
    if (!driver) return refuse(L, 993, record);
    DataElement* top = L.sp;
    using namespace op;
    if (c == PROBABLY || c == ROLL || c == RANDOM) top->flags |= ISPROBABLE;
    driver(top, record, L.quads, 0);
    return Outcome::next;
}

Outcome dyadicscalar(Level& L, DataElement* record) {
    DyadicDriver driver = dyadicdriver(record->opcode);
    if (!driver) return refuse(L, 993, record);
    driver(&L.sp, record, L.quads, 0);
    return Outcome::next;
}

// A real scalar base (NUMBER, no marks) for the shorthands.
DataElement realbase(double v) {
    Cell c;
    setreal(&c, v);
    DataElement e;
    scalarrecord(&e, c);
    return e;
}

// POW2, POWE, POW10: the top becomes the exponent of a real base put below
// it, and POWER runs with the shorthand's record. A failure leaves the stack
// as it was.
Outcome powerofbase(Level& L, DataElement* record) {
    if (processors > 1) wait_for_coprocessors();  // the exponent entry is about to move
    if (L.sp >= stacktop) return refuse(L, 806, record);
    const int c = record->opcode;
    DataElement base = realbase(c == op::POW2 ? 2.0 : c == op::POWE ? 2.718281828459045 : 10.0);
    DataElement* slot = L.sp;
    slot[1] = slot[0];
    slot[0] = base;
    L.sp = slot + 1;
    try {
        dyadicdriver(op::POWER)(&L.sp, record, L.quads, 0);
    } catch (...) {
        slot[0] = slot[1];
        L.sp = slot;
        dereferencepoint(&base);
        throw;
    }
    return Outcome::next;
}

// LD, LOG10: a real base 2 or 10 is pushed above the top and LOGARITHM runs
// with the shorthand's record. A failure leaves the stack as it was.
Outcome logarithmtobase(Level& L, DataElement* record) {
    if (L.sp >= stacktop) return refuse(L, 806, record);
    DataElement* slot = L.sp;
    slot[1] = realbase(record->opcode == op::LD ? 2.0 : 10.0);
    L.sp = slot + 1;
    try {
        dyadicdriver(op::LOGARITHM)(&L.sp, record, L.quads, 0);
    } catch (...) {
        L.sp = slot;
        dereferencepoint(&slot[1]);
        throw;
    }
    return Outcome::next;
}

constexpr Route routes[] = {
    {op::CONJUGATE, op::ISPOLAR, monadicscalar},
    {op::ROLL, monadicscalar},
    {op::RANDOM, monadicscalar},
    {op::POSITION, refuses<994>},
    {op::ADD, op::NOTEQUIVALENT, dyadicscalar},
    {op::POW2, op::POW10, powerofbase},
    {op::LD, op::LOG10, logarithmtobase},
};

}  // namespace

const Family scalarfamily = family("scalar", routes, Overlap::scalar);
