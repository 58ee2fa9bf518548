// The dyadic scalar functions by instruction number: one line each,
// DYADIC(instruction, driver name); the slice worker is vec_<name>, and both
// come from DYADIC_FUNCTION(name, Rules) in the function's own file.
#include "../runtime/opcodes.h"
#include "dyadic.h"

namespace {
struct Entry {
    DyadicDriver driver;
    DyadicWorker worker;
};
Entry entries[op::NOINSTRUCTION + 1];
bool enter(int opcode, DyadicDriver driver, DyadicWorker worker) {
    entries[opcode] = Entry{driver, worker};
    return true;
}
}  // namespace

#define DYADIC(OP, name)                                                                     \
    void name(DataElement** psp, DataElement* record, DataElement* quads, int nested);      \
    void vec_##name(DataElement** element, DataElement* record, DataElement* quads, int t); \
    namespace {                                                                              \
    [[maybe_unused]] const bool name##_entered = enter(op::OP, &name, &vec_##name);          \
    }

DYADIC(ADD, add)
DYADIC(LESS, less)
DYADIC(NOTLESS, notless)
DYADIC(GREATER, greater)
DYADIC(NOTGREATER, notgreater)
DYADIC(IDENTICAL, identical)
DYADIC(NOTIDENTICAL, notidentical)
DYADIC(EQUIVALENT, equivalent)
DYADIC(NOTEQUIVALENT, notequivalent)

DyadicDriver dyadicdriver(int opcode) {
    return opcode >= 0 && opcode <= op::NOINSTRUCTION ? entries[opcode].driver : nullptr;
}

DyadicWorker dyadicworker(int opcode) {
    return opcode >= 0 && opcode <= op::NOINSTRUCTION ? entries[opcode].worker : nullptr;
}
