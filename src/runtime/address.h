// The address form: the compact text of a value or function.
#pragma once
#include <cstddef>
#include "value.h"

char* TOAddr(DataElement* e, int depth);
size_t TOAddr1(DataElement* e, int depth, char** buffer, size_t* capacity, size_t position);
int realtox(char* buffer, double x);
int rtox(char* buffer, double x);
int itox(char* buffer, int64_t v);
