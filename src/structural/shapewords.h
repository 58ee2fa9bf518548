// Structural words the machine performs itself on the top entry: RAVEL, ENCLOSE,
// DISCLOSE, FIRST, REST, SHAPE, RANK, DEPTH. Each returns 0 when the record is
// done, or non-zero after reporting an error with exception(code, psp, record):
// the machine then leaves the level with the top entry unchanged.
#pragma once
#include "../runtime/value.h"

int ravel(DataElement** psp, DataElement* record, DataElement* quads);
int enclose(DataElement** psp, DataElement* record, DataElement* quads);
int disclose(DataElement** psp, DataElement* record, DataElement* quads);
int first(DataElement** psp, DataElement* record, DataElement* quads);
int rest(DataElement** psp, DataElement* record, DataElement* quads);
int shapeof(DataElement** psp, DataElement* record, DataElement* quads);
int rankof(DataElement** psp, DataElement* record, DataElement* quads);
int depthof(DataElement** psp, DataElement* record, DataElement* quads);
