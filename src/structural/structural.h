// Structural functions: INTERVAL, RESHAPE, ENLIST, MATCH.
#pragma once
#include "../runtime/value.h"

void interval(DataElement** psp, DataElement* record, DataElement* quads);
// INTERVAL's slice worker on coprocessor thread t.
void vec_interval(DataElement* element, DataElement* record, DataElement* quads, int t);
void reshape(DataElement** psp, DataElement* record, DataElement* quads);
void enlist(DataElement** psp, DataElement* record, DataElement* quads);
void match(DataElement** psp, DataElement* record, DataElement* quads);
