// Structural functions: INTERVAL, RESHAPE, ENLIST, MATCH, the order, selection
// and building words (MIRROR to DEAL), REDUCE and REDUCELASTAXIS, and the
// element conversions; the shape words are in shapewords.h.
//
// Calling convention with the machine, the same for every structural handler
// here and in shapewords.h: f(psp, record, quads), psp the address of the
// level's stack pointer (the machine has already checked the entry count and
// waited for the coprocessors where the instruction's pre-check word says
// so). A monadic word replaces the top entry; a dyadic one (the data/left
// entry (*psp)[-1], the shape/right entry the top) writes its result into the
// lower entry and pops the top itself (*psp goes down by exactly one entry;
// the popped slot owns nothing any more). Every error is reported with
// exception(code, psp, record) and thrown, the entries left as they were: an
// error that leaves the level throws Refused{code} (RESHAPE's 10, 11, 113,
// 146, 991, 994, 1101, 1102; MATCH's 994 for a record argument; every error
// of the shape, order, selection and building words); the others throw Unwind
// and unwind to the recovery point (INTERVAL's errors, ENLIST's 994, REDUCE,
// the element conversions, and 27 everywhere).
// The handlers add their element operations to `operations` themselves.
#pragma once
#include <cstdint>
#include "../runtime/value.h"

void interval(DataElement** psp, DataElement* record, DataElement* quads);
// INTERVAL's slice worker, called by the coprocessor thread loop on thread t
// for a job whose instruction is INTERVAL (fills LOWER..UPPER of the job).
void vec_interval(DataElement* element, DataElement* record, DataElement* quads, int t);

// The value of x after k repeated additions of d (x += d, k times), exactly,
// in far fewer steps: how a slice of a real range finds its first value.
double repeatedsum(double x, double d, uint64_t k);

void reshape(DataElement** psp, DataElement* record, DataElement* quads);
void enlist(DataElement** psp, DataElement* record, DataElement* quads);
void match(DataElement** psp, DataElement* record, DataElement* quads);

// RESHAPE on two entries, for callers other than the machine's dispatch (the
// translator's shaped array literals with the literal's record as data and
// record; REPLICATE). data receives the result; shape is consumed. Returns 0
// when data holds the result (the shape entry's blocks released or handed to
// the result, its flags word 0; nothing is added to `operations`), or the
// error's code after reporting it with exception(code, nullptr, record): both entries then
// own exactly what they owned before (the shape's cells possibly normalised
// to integers). Allocation failure unwinds (27) with both entries intact.
int reshape(DataElement* data, DataElement* shape, DataElement* record);

// ENLIST's first pass (the second copies the leaves into the result): the
// leaf count of value counted from count (the caller passes value->count);
// ORs the flags word of every nested value met into acc->flags.
uint32_t enlist1(DataElement* acc, const DataElement* value, uint32_t count);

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

// The order, selection and building words. An error throws Refused with the
// entries as they were (DEAL: exchanged). The dyadic ones pop the top
// themselves on success. Error 27 unwinds.
void mirror(DataElement** psp, DataElement* record, DataElement* quads);
void transpose(DataElement** psp, DataElement* record, DataElement* quads);
void catenate(DataElement** psp, DataElement* record, DataElement* quads);
void compress(DataElement** psp, DataElement* record, DataElement* quads);
void compresslastaxis(DataElement** psp, DataElement* record, DataElement* quads);
void replicate(DataElement** psp, DataElement* record, DataElement* quads);
void deal(DataElement** psp, DataElement* record, DataElement* quads);

// REDUCE along axis 0 and along the last axis, with the dyadic scalar function
// named by the record's operand. Replace the top entry; errors (75, 79, 145,
// 806, the function's own) unwind with the argument as it was.
void reduce(DataElement** psp, DataElement* record, DataElement* quads);
void reducelastaxis(DataElement** psp, DataElement* record, DataElement* quads);
// Set by the tests that compare the two ways: every pair of a function
// without an own loop then goes through the data stack (one driver call
// each) instead of the function's rules. Both give the same results, flags,
// errors and counts.
extern bool reducethroughstack;

// The element conversions ENASCII, DEASCII, ENCAPSULATE and DECAPSULATE:
// replace the top entry (nothing is popped); ENCAPSULATE's warnings 1003 and
// 1004 are reported and the sentence goes on. Errors (806, 991, 994, 27)
// unwind with the argument as it was. GROUP always unwinds with 994.
void enascii(DataElement** psp, DataElement* record, DataElement* quads);
void deascii(DataElement** psp, DataElement* record, DataElement* quads);
void encapsulate(DataElement** psp, DataElement* record, DataElement* quads);
void decapsulate(DataElement** psp, DataElement* record, DataElement* quads);
void group(DataElement** psp, DataElement* record, DataElement* quads);
