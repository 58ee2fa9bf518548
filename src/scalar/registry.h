// The registration table of a family of scalar functions: driver and slice
// worker by instruction number, filled by one line per function.
#pragma once

#include <type_traits>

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
    // How many instructions have a function entered.
    int entered() const {
        int n = 0;
        for (const Entry& e : entries) n += e.driver != nullptr;
        return n;
    }

private:
    struct Entry {
        Driver driver;
        Worker worker;
    };
    static bool valid(int opcode) { return opcode >= 0 && opcode <= op::NOINSTRUCTION; }
    Entry entries[op::NOINSTRUCTION + 1] = {};
};

// The one registry of a family of functions (by their driver and worker types).
template <class Driver, class Worker>
Registry<Driver, Worker>& registryof() {
    static constinit Registry<Driver, Worker> functions;
    return functions;
}

}  // namespace scalar

// One line of a registration table: declares the driver `name` and the worker
// `vec_name` (defined by the function's own file) and enters them for the
// instruction op::OP at start-up.
#define SCALARENTRY(Driver, Worker, OP, name)                                                    \
    std::remove_pointer_t<Driver> name;                                                          \
    std::remove_pointer_t<Worker> vec_##name;                                                    \
    namespace {                                                                                  \
    [[maybe_unused]] const bool name##_entered =                                                 \
        scalar::registryof<Driver, Worker>().enter(op::OP, &name, &vec_##name);                  \
    }
