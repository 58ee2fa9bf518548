// Instruction names and their address-form codes, indexed by instruction number.
#pragma once
#include "opcodes.h"

extern const char Instructions[270][32];  // the names written and read for each instruction
extern const char Addressnames[270][3];   // two-letter codes of the address form

// Length of each instruction's name plus one, filled by initinstrlens at start-up.
extern int Instructionlengths[270];
void initinstrlens();
