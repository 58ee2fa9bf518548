// The dyadic scalar functions by instruction number: one line each,
// DYADIC(instruction, driver name); the slice worker is vec_<name>, the rules
// <name>rules, and all three come from DYADIC_FUNCTION(name, Rules) in the
// function's own file.
#include "dyadic.h"

namespace {
const dyadicframe::DyadicOp* rulestable[op::NOINSTRUCTION + 1] = {};
bool enterrules(int opcode, const dyadicframe::DyadicOp& rules) {
    rulestable[opcode] = &rules;
    return true;
}
}  // namespace

// The driver, the worker and the rules (`namerules`) of the function.
#define DYADIC(OP, name)                                                                   \
    SCALARENTRY(DyadicDriver, DyadicWorker, OP, name)                                      \
    const dyadicframe::DyadicOp& name##rules();                                            \
    namespace {                                                                            \
    [[maybe_unused]] const bool name##_rulesentered = enterrules(op::OP, name##rules());    \
    }

DYADIC(ADD, add)
DYADIC(RESIDUE, residue)
DYADIC(MINIMUM, minimum)
DYADIC(MAXIMUM, maximum)
DYADIC(POWER, power)
DYADIC(LOGARITHM, logarithm)
DYADIC(BINOMIAL, binomial)
DYADIC(LESS, less)
DYADIC(NOTLESS, notless)
DYADIC(GREATER, greater)
DYADIC(NOTGREATER, notgreater)
DYADIC(SUBTRACT, subtract)
DYADIC(MULTIPLY, multiply)
DYADIC(DIVIDE, divide)
DYADIC(AND, andop)
DYADIC(OR, orop)
DYADIC(NAND, nand)
DYADIC(NOR, nor)
DYADIC(IDENTICAL, identical)
DYADIC(NOTIDENTICAL, notidentical)
DYADIC(EQUIVALENT, equivalent)
DYADIC(NOTEQUIVALENT, notequivalent)
DYADIC(CIRCULAR, circular)
DYADIC(STRONGAND, strongand)
DYADIC(STRONGOR, strongor)
DYADIC(STRONGNAND, strongnand)
DYADIC(STRONGNOR, strongnor)

const dyadicframe::DyadicOp* dyadicrules(int opcode) {
    return opcode >= 0 && opcode <= op::NOINSTRUCTION ? rulestable[opcode] : nullptr;
}

// Start-up asks for the count, which also keeps this table in every link of
// the interpreter (its lines enter the functions as the process starts).
int dyadicfunctions() { return scalar::registryof<DyadicDriver, DyadicWorker>().entered(); }
