// The monadic scalar functions by instruction number: one line each,
// MONADIC(instruction, driver name); the slice worker is vec_<name>, and both
// come from MONADIC_FUNCTION(name, Rules) in the function's own file.
#include "monadic.h"

#define MONADIC(OP, name) SCALARENTRY(MonadicDriver, MonadicWorker, OP, name)

MONADIC(NEGATIVE, negative)
MONADIC(NOT, Not)
MONADIC(BOOLEAN, boolean)
MONADIC(LOGICAL, logical)
MONADIC(PROBABLY, probably)
MONADIC(CONTRADICTION, contradiction)
MONADIC(ISBOOLEAN, isboolean)
MONADIC(ISLOGICAL, islogical)
MONADIC(BINARY, binary)
MONADIC(NUMBER, number)
MONADIC(POLAR, polar)
MONADIC(CARTESIAN, cartesian)
MONADIC(DEG, deg)
MONADIC(RAD, rad)
MONADIC(ISBINARY, isbinary)
MONADIC(ISNUMBER, isnumber)
MONADIC(ISCARTESIAN, iscartesian)
MONADIC(ISPOLAR, ispolar)
MONADIC(ROLL, roll)
MONADIC(RANDOM, Random)
