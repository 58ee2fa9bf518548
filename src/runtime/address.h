// The address form: the compact text of a value or function.
#pragma once
#include <cstddef>
#include "value.h"

// The deepest nesting that the address form and the memo key (memokey.h)
// write; deeper is refused with 806.
constexpr int MAXADDRNESTING = 2000;

// The address form of a record in a new counted block (caller releases it);
// its length in bytes goes to *length when given (a NUL character of the
// value stands in the text as a zero byte).
char* TOAddr(DataElement* e, int depth, size_t* length = nullptr);
// The address form of a real: integers as integers, otherwise as rtox; returns its length.
int realtox(char* buffer, double x);
// The binary-exponent form of a real: exponent, ":", sign, hexadecimal digits "@".."O".
int rtox(char* buffer, double x);
// The address form of an integer; returns its length.
int itox(char* buffer, int64_t v);
