// The monadic scalar functions by instruction number: one line each,
// MONADIC(instruction, driver name); the slice worker is vec_<name>, and both
// come from MONADIC_FUNCTION(name, Rules) in the function's own file.
#include "../runtime/opcodes.h"
#include "monadic.h"

namespace {
struct Entry {
    MonadicDriver driver;
    MonadicWorker worker;
};
Entry entries[op::NOINSTRUCTION + 1];
bool enter(int opcode, MonadicDriver driver, MonadicWorker worker) {
    entries[opcode] = Entry{driver, worker};
    return true;
}
}  // namespace

#define MONADIC(OP, name)                                                                    \
    void name(DataElement* top, DataElement* record, DataElement* quads, int copy);          \
    void vec_##name(DataElement* element, DataElement* record, DataElement* quads, int t);  \
    namespace {                                                                              \
    [[maybe_unused]] const bool name##_entered = enter(op::OP, &name, &vec_##name);          \
    }

MONADIC(NEGATIVE, negative)

MonadicDriver monadicdriver(int opcode) {
    return opcode >= 0 && opcode <= op::NOINSTRUCTION ? entries[opcode].driver : nullptr;
}

MonadicWorker monadicworker(int opcode) {
    return opcode >= 0 && opcode <= op::NOINSTRUCTION ? entries[opcode].worker : nullptr;
}
