// The monadic scalar functions by instruction number: one line each,
// MONADIC(instruction, driver name); the slice worker is vec_<name>, and both
// come from MONADIC_FUNCTION(name, Rules) in the function's own file.
#include "monadic.h"

#define MONADIC(OP, name) SCALARENTRY(MonadicDriver, MonadicWorker, OP, name)

MONADIC(NEGATIVE, negative)
