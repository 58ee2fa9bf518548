// Structural functions: INTERVAL, RESHAPE, ENLIST, MATCH.
//
// Who pops: INTERVAL and ENLIST replace the top entry in its own slot. RESHAPE
// and MATCH take the two top entries, leave their result in the lower one and
// consume the top one; the machine then moves the stack pointer down by one
// without releasing anything more.
#pragma once
#include <cstdint>
#include "../runtime/value.h"

// INTERVAL: replaces the top entry (*psp) by the generated value; nothing is
// popped. Every error is reported with the record and then unwinds (throws
// Unwind) with the argument left on the stack. Large numeric ranges and
// lattices are split over the coprocessors: the main thread fills slice 0 and
// returns without waiting, so the machine must join before anything reads the
// result (the usual wait flags of the pre-check words).
void interval(DataElement** psp, DataElement* record, DataElement* quads);
// INTERVAL's slice worker, called by the coprocessor thread loop on thread t
// for a job whose instruction is INTERVAL.
void vec_interval(DataElement* element, DataElement* record, DataElement* quads, int t);

// RESHAPE: data is the entry below the top (the result is written into it),
// shape the top entry. Returns 0 when data holds the result: the shape entry's
// blocks have then been consumed (released or handed to the result) and its
// flags word is 0; the machine drops the top slot without releasing anything
// and adds data->count to `operations`. Returns 1 after reporting the error
// with exception(code, 0, record): both entries are as they were (the shape's
// cells possibly normalised to integers) and own exactly what they owned; the
// machine leaves the level. Allocation failure unwinds (27) with both entries
// intact. The translator calls it for a shaped array literal with the literal's
// record as data and record.
int reshape(DataElement* data, DataElement* shape, DataElement* record);

// ENLIST, the whole handler: replaces *top by the vector of its leaf cells
// (RAVEL for a value without nested cells) and adds the leaf count to
// `operations`. Records are left unchanged. Raises nothing but 27.
void enlist(DataElement* top, DataElement* record);
// Leaf count of value, counted from count (the caller passes value->count);
// ORs the flags word of every nested value met into acc->flags.
uint32_t enlist1(DataElement* acc, const DataElement* value, uint32_t count);
// Copies the leaf cells of the count cells depth first into destination, each
// copy holding its own references; returns the position after the last written.
Cell* enlist2(Cell* destination, const Cell* cells, uint32_t count);

// The similarity degree of MATCH.
struct MatchDegree {
    uint64_t denominator;
    uint64_t numerator;
};
// MATCH of two values' cells (recursive); sets slot 0's flop counter to 1 on
// every call and adds 1 for every pair of reals compared.
MatchDegree match(const DataElement* left, const DataElement* right);
// Exact identity of two values' cells: 1 or 0; sets slot 0's flop counter to 0
// on every call and adds 1 for every pair of reals compared.
int exactmatch(const DataElement* left, const DataElement* right);

// MATCH, the whole handler (EXACT when record->operand is op::EXACT): left is
// the entry below the top, right the top. Returns 0 when left holds the result
// (a real LOGICAL degree, or integer BOOLEAN 1/0 for EXACT) and right has been
// released (flags word 0): the machine moves the stack pointer down by one.
// Adds to `operations`. Returns 1 after reporting error 994 for a record
// among the arguments (records are not compared): both entries unchanged,
// the machine leaves the level.
int matchvalues(DataElement* left, DataElement* right, DataElement* record);
