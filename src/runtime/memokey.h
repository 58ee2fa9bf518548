// The memo key of a call: its arguments and its function written as bytes.
#pragma once
#include <cstddef>
#include "value.h"

// Writes into the growable counted block *buffer (made when null; its
// capacity *capacity, enlarged with Reallocate, both kept up to date) the key
// of a call of `function` on the `count` entries from `arguments` up, ended by
// a zero byte. Two calls get the same key only when their arguments, one by
// one, are the same to the bit: record kind, shape, the flags of kind and
// shape, depth, and each cell's kind, representation, marks, name and value
// (a real's bits as stored, -0.0 and every NaN apart), nested values and
// functions alike; and when their functions are the same records (literals
// the same to the bit). The key holds no zero byte: it is a symbol name, which
// SAVE writes and LOAD reads back. Returns the key's length, or 0 when an
// argument holds what no key tells apart (a file, a record other than a
// function or the address of a name): such a call is not remembered. Nesting
// deeper than the address form allows is error 806; an interrupt stops the
// work.
size_t memokey(DataElement* arguments, int count, DataElement* function, char** buffer, size_t* capacity);
