// The printer's own parts, shared by its files: the display form and the
// writers of numbers and characters (printer.cpp), the full form
// (printer_fullform.cpp) and the listings of records (printer_listing.cpp).
// Internal to the printer.
#pragma once
#include <cstdint>
#include <cstdio>

#include "value.h"

namespace printing {

constexpr int MAXPRINTNESTING = 2000;  // deeper nesting is refused with 806
constexpr double TWO63 = 9223372036854775808.0;
constexpr double PI = 3.141592653589793;

extern const char* FULLFMT;
extern const char* SHOWFMT;

// The display form and the writers it shares (printer.cpp).
void indent(FILE* s, int depth);
const char* instrname(unsigned code);  // with a bound check
void printbits(FILE* s, uint64_t v, int bits);
void printreal(FILE* s, double x, bool full);
void printfullreal(FILE* s, double x);
void printinteger(FILE* s, int64_t v, uint16_t representation, bool full);
void printquotedchar(FILE* s, const Cell* c);
void printhyper(FILE* s, const Cell* c, bool full);
bool ischarstring(uint32_t flags);
void pollprinting();
void printsuffixes(FILE* s, const DataElement* e, int depth, bool full);
void printvalue(FILE* s, DataElement* e, int depth, bool full);

// The full form of a value at the outer level (printer_fullform.cpp).
void printoutervalue(FILE* s, DataElement* e);

// A programme record, in display, descriptive or full form (printer_listing.cpp).
void printrecord(FILE* s, DataElement* e, int depth, bool full);

}  // namespace printing
