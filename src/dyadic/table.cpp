// The dyadic scalar functions by instruction number.
#include "../runtime/opcodes.h"
#include "dyadic.h"

DyadicDriver dyadicdriver(int opcode) {
    switch (opcode) {
        case op::ADD: return &add;
        case op::RESIDUE: return &residue;
        case op::POWER: return &power;
        case op::LOGARITHM: return &logarithm;
        case op::BINOMIAL: return &binomial;
        default: return nullptr;
    }
}

DyadicWorker dyadicworker(int opcode) {
    switch (opcode) {
        case op::ADD: return &vec_add;
        case op::RESIDUE: return &vec_residue;
        case op::POWER: return &vec_power;
        case op::LOGARITHM: return &vec_logarithm;
        case op::BINOMIAL: return &vec_binomial;
        default: return nullptr;
    }
}
