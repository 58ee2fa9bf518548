// The scalar family: the monadic and dyadic scalar functions, each run by its
// frame's driver (registered in src/monadic/table.cpp and src/dyadic/table.cpp).
// A function without a driver is refused with 993.
#include "dispatch.h"

#include "../dyadic/dyadic.h"
#include "../monadic/monadic.h"
#include "../runtime/opcodes.h"

namespace {

Outcome monadicscalar(Level& L, DataElement* record) {
    const int c = record->opcode;
    MonadicDriver driver = monadicdriver(c);
    if (!driver) return refuse(L, 993, record);
    DataElement* top = L.sp;
    using namespace op;
    // Rounding leaves a value of integers alone.
    if ((c == FLOOR || c == CEILING || c == TRUNCATE) && (top->flags & HASINTEGER) && !(top->flags & COMPLEXED))
        return Outcome::next;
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

constexpr Route routes[] = {
    {op::CONJUGATE, op::ISPOLAR, monadicscalar},
    {op::ROLL, monadicscalar},
    {op::RANDOM, monadicscalar},
    {op::POSITION, refuses<994>},
    {op::ADD, op::NOTEQUIVALENT, dyadicscalar},
};

}  // namespace

const Family scalarfamily = family("scalar", routes);
