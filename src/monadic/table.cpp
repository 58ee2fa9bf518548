// The monadic scalar functions by instruction number: one line each,
// MONADIC(instruction, driver name); the slice worker is vec_<name>, and both
// come from MONADIC_FUNCTION(name, Rules) in the function's own file.
#include "monadic.h"

#define MONADIC(OP, name) SCALARENTRY(MonadicDriver, MonadicWorker, OP, name)

MONADIC(CONJUGATE, conjugate)
MONADIC(NEGATIVE, negative)
MONADIC(SIGNUM, signum)
MONADIC(DIRECTION, direction)
MONADIC(RECIPROCAL, reciprocal)
MONADIC(MAGNITUDE, magnitude)
MONADIC(FLOOR, flooring)
MONADIC(CEILING, ceiling)
MONADIC(TRUNCATE, Truncate)
MONADIC(EXPONENTIAL, exponential)
MONADIC(NATURALLOG, naturallog)
MONADIC(PITIMES, pitimes)
MONADIC(FACTORIAL, factorial)
