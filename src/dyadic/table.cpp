// The dyadic scalar functions by instruction number.
#include "../runtime/opcodes.h"
#include "dyadic.h"

DyadicDriver dyadicdriver(int opcode) {
    switch (opcode) {
        case op::ADD: return &add;
        default: return nullptr;
    }
}

DyadicWorker dyadicworker(int opcode) {
    switch (opcode) {
        case op::ADD: return &vec_add;
        default: return nullptr;
    }
}
