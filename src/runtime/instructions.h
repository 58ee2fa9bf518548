// Instruction names and their address-form codes, indexed by instruction number.
#pragma once
#include "opcodes.h"

extern const char Instructions[270][32];
extern const char Addressnames[270][3];

// Length of each instruction's name plus one, filled by initinstrlens at start-up.
extern int Instructionlengths[270];
void initinstrlens();
