// The polar search of the full form (printer_fullform.cpp): the polar and
// cartesian forms of n components (2, 4 or 8), and the search for the
// components of one form that give exactly the other.
#pragma once

// The polar and the cartesian form of n components, as POLAR and CARTESIAN
// make them.
void polarof(int n, double* out, const double* in);
void cartesianof(int n, double* out, const double* in);
// The polar form that a polar literal of n components stores: its angles
// (in degrees with degrees) made radians, the whole made cartesian and
// converted back.
void polarliteral(int n, double* out, const double* in, bool degrees);

// A search's poll for an interrupt, called now and then as it goes: the
// caller's (the printer's), which unwinds to stop the search.
using Poll = void (*)();

// The cartesian components whose polar form is exactly comp; with towards
// false, the polar components whose cartesian form is comp. False when none
// is found within a bound of work (well under a millisecond); poll stops
// the search.
bool cartesianfor(const double* comp, int n, double* cart, Poll poll, bool towards = true);
// The cartesian components whose polar form is exactly comp, a quaternion
// or an octonion of finite parts whose cartesian form holds a component at
// or near 0, by the moves of every start from that cartesian form (its
// zeros of either sign) before the combinations about any, as the search
// of a cell that no other found; bounded at twice cartesianfor's work, and
// false when none is found.
bool cartesianmoves(const double* comp, int n, double* cart, Poll poll);
// The components of a text that reads back as exactly comp, the magnitude
// and angles of a POLAR number: a cartesian literal that POLAR makes comp,
// or with literal a polar literal in radians that the translator stores as
// comp. What the text is, or none when neither is found within a bound of
// work (a few of cartesianfor's); poll stops the search.
enum class PolarText { none, cartesian, literal };
PolarText polartextfor(const double* comp, int n, bool literal, double* text, Poll poll);
