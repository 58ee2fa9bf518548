// The registration table of a family of scalar functions: driver and slice
// worker by instruction number, filled by one line per function.
#pragma once

#include "../runtime/opcodes.h"

namespace scalar {

template <class Driver, class Worker>
class Registry {
public:
    // Enters a function; returns true (for the static initialisers that call it).
    bool enter(int opcode, Driver driver, Worker worker) {
        if (opcode < 0 || opcode > op::NOINSTRUCTION) return false;
        entries[opcode] = Entry{driver, worker};
        return true;
    }
    // Driver and worker of an instruction number (null where none is entered).
    Driver driver(int opcode) const { return valid(opcode) ? entries[opcode].driver : nullptr; }
    Worker worker(int opcode) const { return valid(opcode) ? entries[opcode].worker : nullptr; }

private:
    struct Entry {
        Driver driver;
        Worker worker;
    };
    static bool valid(int opcode) { return opcode >= 0 && opcode <= op::NOINSTRUCTION; }
    Entry entries[op::NOINSTRUCTION + 1] = {};
};

}  // namespace scalar
