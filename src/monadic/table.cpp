// The monadic scalar functions by instruction number: one line each,
// MONADIC(instruction, driver name); the slice worker is vec_<name>, and both
// come from MONADIC_FUNCTION(name, Rules) in the function's own file.
#include "../scalar/registry.h"
#include "monadic.h"

namespace {
constinit scalar::Registry<MonadicDriver, MonadicWorker> functions;
}

#define MONADIC(OP, name)                                                                    \
    void name(DataElement* top, DataElement* record, DataElement* quads, int copy);          \
    void vec_##name(DataElement* element, DataElement* record, DataElement* quads, int t);  \
    namespace {                                                                              \
    [[maybe_unused]] const bool name##_entered = functions.enter(op::OP, &name, &vec_##name); \
    }

MONADIC(NEGATIVE, negative)

MonadicDriver monadicdriver(int opcode) { return functions.driver(opcode); }
MonadicWorker monadicworker(int opcode) { return functions.worker(opcode); }
void entermonadic(int opcode, MonadicDriver driver, MonadicWorker worker) { functions.enter(opcode, driver, worker); }
