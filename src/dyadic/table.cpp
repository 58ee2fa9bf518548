// The dyadic scalar functions by instruction number: one line each,
// DYADIC(instruction, driver name); the slice worker is vec_<name>, and both
// come from DYADIC_FUNCTION(name, Rules) in the function's own file.
#include "../scalar/registry.h"
#include "dyadic.h"

namespace {
constinit scalar::Registry<DyadicDriver, DyadicWorker> functions;
}

#define DYADIC(OP, name)                                                                     \
    void name(DataElement** psp, DataElement* record, DataElement* quads, int nested);      \
    void vec_##name(DataElement** element, DataElement* record, DataElement* quads, int t); \
    namespace {                                                                              \
    [[maybe_unused]] const bool name##_entered = functions.enter(op::OP, &name, &vec_##name); \
    }

DYADIC(ADD, add)

DyadicDriver dyadicdriver(int opcode) { return functions.driver(opcode); }
DyadicWorker dyadicworker(int opcode) { return functions.worker(opcode); }
void enterdyadic(int opcode, DyadicDriver driver, DyadicWorker worker) { functions.enter(opcode, driver, worker); }
