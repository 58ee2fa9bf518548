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

// The cartesian components whose polar form is exactly comp; with towards
// false, the polar components whose cartesian form is comp. False when none
// is found within a bound of work (well under a millisecond); an interrupt
// stops the search (it unwinds, as the printer's polls do).
bool cartesianfor(const double* comp, int n, double* cart, bool towards = true);
