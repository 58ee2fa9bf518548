// Drivers and slice workers of the monadic scalar instructions, by number.
#include "../runtime/opcodes.h"
#include "monadic.h"

MonadicDriver monadicdriver(int opcode) {
    switch (opcode) {
        case op::CONJUGATE: return conjugate;
        case op::NEGATIVE: return negative;
        case op::SIGNUM: return signum;
        case op::DIRECTION: return direction;
        case op::RECIPROCAL: return reciprocal;
        case op::MAGNITUDE: return magnitude;
        case op::FLOOR: return flooring;
        case op::CEILING: return ceiling;
        case op::TRUNCATE: return Truncate;
        case op::EXPONENTIAL: return exponential;
        case op::NATURALLOG: return naturallog;
        case op::PITIMES: return pitimes;
        case op::FACTORIAL: return factorial;
        default: return nullptr;
    }
}

MonadicWorker monadicworker(int opcode) {
    switch (opcode) {
        case op::CONJUGATE: return vec_conjugate;
        case op::NEGATIVE: return vec_negative;
        case op::SIGNUM: return vec_signum;
        case op::DIRECTION: return vec_direction;
        case op::RECIPROCAL: return vec_reciprocal;
        case op::MAGNITUDE: return vec_magnitude;
        case op::FLOOR: return vec_flooring;
        case op::CEILING: return vec_ceiling;
        case op::TRUNCATE: return vec_Truncate;
        case op::EXPONENTIAL: return vec_exponential;
        case op::NATURALLOG: return vec_naturallog;
        case op::PITIMES: return vec_pitimes;
        case op::FACTORIAL: return vec_factorial;
        default: return nullptr;
    }
}
