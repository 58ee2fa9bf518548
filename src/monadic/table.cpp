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
MONADIC(BINARY, binary)
MONADIC(NUMBER, number)
MONADIC(POLAR, polar)
MONADIC(DEG, deg)
MONADIC(RAD, rad)
MONADIC(CARTESIAN, cartesian)
MONADIC(FLOOR, flooring)
MONADIC(CEILING, ceiling)
MONADIC(TRUNCATE, Truncate)
MONADIC(EXPONENTIAL, exponential)
MONADIC(NATURALLOG, naturallog)
MONADIC(PITIMES, pitimes)
MONADIC(FACTORIAL, factorial)
MONADIC(NOT, Not)
MONADIC(BOOLEAN, boolean)
MONADIC(LOGICAL, logical)
MONADIC(PROBABLY, probably)
MONADIC(CONTRADICTION, contradiction)
MONADIC(ISBOOLEAN, isboolean)
MONADIC(ISLOGICAL, islogical)
MONADIC(ISBINARY, isbinary)
MONADIC(ISNUMBER, isnumber)
MONADIC(ISCARTESIAN, iscartesian)
MONADIC(ISPOLAR, ispolar)
MONADIC(ROLL, roll)
MONADIC(RANDOM, Random)

// Start-up asks for the count, which also keeps this table in every link of
// the interpreter (its lines enter the functions as the process starts).
int monadicfunctions() { return scalar::registryof<MonadicDriver, MonadicWorker>().entered(); }
