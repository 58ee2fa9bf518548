// The shape words on the top entry: RAVEL, ENCLOSE, DISCLOSE, FIRST, REST,
// SHAPE, RANK, DEPTH. Each replaces the top entry; an error is reported with
// exception(code, psp, record) and thrown as Refused, the top entry unchanged
// (the calling convention of structural.h).
#pragma once
#include "../runtime/value.h"

void ravel(DataElement** psp, DataElement* record, DataElement* quads);
void enclose(DataElement** psp, DataElement* record, DataElement* quads);
void disclose(DataElement** psp, DataElement* record, DataElement* quads);
void first(DataElement** psp, DataElement* record, DataElement* quads);
void rest(DataElement** psp, DataElement* record, DataElement* quads);
void shapeof(DataElement** psp, DataElement* record, DataElement* quads);
void rankof(DataElement** psp, DataElement* record, DataElement* quads);
void depthof(DataElement** psp, DataElement* record, DataElement* quads);
