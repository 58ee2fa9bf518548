// Drivers and slice workers of the monadic scalar instructions, by number.
#include "../runtime/opcodes.h"
#include "monadic.h"

MonadicDriver monadicdriver(int opcode) {
    switch (opcode) {
        case op::NEGATIVE: return negative;
        default: return nullptr;
    }
}

MonadicWorker monadicworker(int opcode) {
    switch (opcode) {
        case op::NEGATIVE: return vec_negative;
        default: return nullptr;
    }
}
