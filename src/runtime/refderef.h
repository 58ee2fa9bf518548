// Deep reference counting, copying and release of values and records.
#pragma once
#include "value.h"

void referencepoint(DataElement* e);
void dereferencepoint(DataElement* e);
void referencedataelems(Cell* cells, size_t n);
void dereferencedataelems(Cell* cells, size_t n);
void referencefun(DataElement* body);
void dereferencefun(DataElement* body);
void referencestruct(DataElement* e);
void referencestructa(DataElement* sub);
// Release every record of a translated programme up to the record whose flags word is 0.
void cleanup(DataElement* programme);
// A private copy of a function's body (count 1), every record referenced anew.
DataElement* copyfun(DataElement* f);
// Payload of n bytes with the old contents: resized in place for a sole holder,
// otherwise a new unshared block (the old one untouched).
void* Reallocate(void* payload, size_t n);
