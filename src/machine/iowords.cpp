// The input and output family: files, streams and the terminal.
#include "dispatch.h"

#include "../runtime/opcodes.h"

namespace {

constexpr Route routes[] = {
    // Recognised, acting on nothing yet.
    {op::DATAIN, doesnothing},
    {op::DATAOUT, doesnothing},
    {op::SEEK, doesnothing},
};

}  // namespace

const Family iofamily = family("input and output", routes);
