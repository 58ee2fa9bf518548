// Instruction names, their address-form codes and their pre-check words,
// indexed by instruction number.
#pragma once
#include <array>
#include <cstdint>
#include "opcodes.h"

extern const char Instructions[270][32];  // the names written and read for each instruction
extern const char Addressnames[270][3];   // two-letter codes of the address form

// Pre-check words, indexed by instruction number: what the machine checks
// before an instruction's handler runs (the join of a split job reads the
// class too). In a word below 32, bit 0 asks for a wait, bits 1-2 give the
// class, bits 3-4 the entries required.
extern const std::array<uint32_t, 270> Types;
