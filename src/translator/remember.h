// REMEMBER and the symbol listings of VARIABLES and FUNCTIONS.
#pragma once
#include <cstdio>
#include "../runtime/value.h"
#include "symtab.h"

// Writes every symbol of every table on the scope chain, from scope outward,
// as programme text that assigns it again when read back; a line ".\n" after
// every 257th symbol of a table and at the end.
void remember(FILE* file, Scope* scope);

// Appends to result (an empty vector prepared by the caller) the name of every
// symbol of table that begins with prefix, each as a character vector.
void list_symbols(DataElement* result, HashTable* table, char prefix);
