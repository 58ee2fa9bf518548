// Structural functions: INTERVAL, RESHAPE, ENLIST, MATCH.
//
// Calling convention with the machine (psp is the address of the level's
// stack pointer; the machine has already checked the entry count and waited
// for the coprocessors where the instruction's pre-check word says so):
//  - interval: replaces the top entry; nothing is popped. Errors are reported
//    with exception(code, psp, record) and then unwind (throw Unwind), the
//    argument left on the stack.
//  - reshape, match: the data/left entry is (*psp)[-1], the shape/right entry
//    the top. On success the handler writes the result into the lower entry
//    and pops the top itself (*psp goes down by exactly one entry; the popped
//    slot owns nothing any more). On an error that leaves the level (reshape's
//    10, 11, 113, 1101, 1102, 991, 994) the handler reports it with
//    exception(code, psp, record) and returns with *psp unchanged: both entries
//    stay on the stack and the machine leaves the level. Error 27 unwinds.
//  - enlist: replaces the top entry; nothing is popped; only error 27 (unwinds).
#pragma once
#include "../runtime/value.h"

void interval(DataElement** psp, DataElement* record, DataElement* quads);
// INTERVAL's slice worker on coprocessor thread t.
void vec_interval(DataElement* element, DataElement* record, DataElement* quads, int t);
void reshape(DataElement** psp, DataElement* record, DataElement* quads);
void enlist(DataElement** psp, DataElement* record, DataElement* quads);
void match(DataElement** psp, DataElement* record, DataElement* quads);
