// Drivers and slice workers of the monadic scalar instructions, by number.
#include "../runtime/opcodes.h"
#include "monadic.h"

MonadicDriver monadicdriver(int opcode) {
    switch (opcode) {
        case op::NEGATIVE: return negative;
        case op::NOT: return Not;
        case op::BOOLEAN: return boolean;
        case op::LOGICAL: return logical;
        case op::PROBABLY: return probably;
        case op::CONTRADICTION: return contradiction;
        case op::ISBOOLEAN: return isboolean;
        case op::ISLOGICAL: return islogical;
        case op::BINARY: return binary;
        case op::NUMBER: return number;
        case op::POLAR: return polar;
        case op::CARTESIAN: return cartesian;
        case op::DEG: return deg;
        case op::RAD: return rad;
        case op::ISBINARY: return isbinary;
        case op::ISNUMBER: return isnumber;
        case op::ISCARTESIAN: return iscartesian;
        case op::ISPOLAR: return ispolar;
        case op::ROLL: return roll;
        case op::RANDOM: return Random;
        default: return nullptr;
    }
}

MonadicWorker monadicworker(int opcode) {
    switch (opcode) {
        case op::NEGATIVE: return vec_negative;
        case op::NOT: return vec_not;
        case op::BOOLEAN: return vec_boolean;
        case op::LOGICAL: return vec_logical;
        case op::PROBABLY: return vec_probably;
        case op::CONTRADICTION: return vec_contradiction;
        case op::ISBOOLEAN: return vec_isboolean;
        case op::ISLOGICAL: return vec_islogical;
        case op::BINARY: return vec_binary;
        case op::NUMBER: return vec_number;
        case op::POLAR: return vec_polar;
        case op::CARTESIAN: return vec_cartesian;
        case op::DEG: return vec_deg;
        case op::RAD: return vec_rad;
        case op::ISBINARY: return vec_isbinary;
        case op::ISNUMBER: return vec_isnumber;
        case op::ISCARTESIAN: return vec_iscartesian;
        case op::ISPOLAR: return vec_ispolar;
        case op::ROLL: return vec_roll;
        case op::RANDOM: return vec_Random;
        default: return nullptr;
    }
}
