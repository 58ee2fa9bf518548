// Literal values of the translator: number texts, named constants and the
// records written for scalar literals. Internal to the translator.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "../runtime/value.h"

namespace lit {

// The text of a number token converted as a decimal real (0xAF is a minus).
double realvalue(const char* text, size_t len);

// A cell for an integer token: integer when the magnitude is at most 2^63
// (saturating at the largest integer for +2^63), real otherwise.
void integercell(Cell* c, double v);

// Integer value of a shape length or local number: false when the magnitude
// exceeds 2^63.
bool integervalue(double v, int64_t* out);

// A permanent counted copy of a name: one block per distinct text for the run,
// so that cells of vectors, which no holder counts, never lose or leak it.
char* internname(const char* text);

// A named constant of the tables: kind, value, representation.
struct NamedConstant {
    const char* text;
    int32_t kind;       // KINTEGER, KREAL, or 0 for #NIL
    double real;
    int64_t integer;
    uint16_t representation;
    bool negatable;     // a leading "-" negates it
    bool inliteral;     // also an element of array literals
};

// Every named constant text, for the scanner's matcher.
const NamedConstant* constants(size_t* count);

// Fills a cell of a named constant (NAMED, interned name).
void namedcell(Cell* c, const NamedConstant* k, bool neg, const char* text);

// Value records of one cell and of no cells (runtime/value.h).
using ::emptyvector;
using ::scalarrecord;

// Binary digits after "0#": the value, the number of significant digits kept.
// `limit` significant digits are used at most; *toolong is set when there were more.
uint64_t binaryvalue(const unsigned char* digits, size_t n, int limit, bool* toolong);

}  // namespace lit
