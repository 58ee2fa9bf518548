// The vocabulary of keywords and symbols. Internal to the translator.
#pragma once
#include <cstdint>
#include <vector>

namespace vocab {

// What a vocabulary entry does.
enum Kind : uint8_t {
    OP,        // writes its instruction through `oper` (operand as given)
    IMPLICIT,  // writes an implicit operand, then its instruction through `oper`
    FORM,      // an operator form: rewrites the OPERATOR record before it
    IFYES,     // condition modifiers
    IFNO,
    WRAP,      // WRAP and REFLECT: MASK's edge modes (operand 256 or 257)
    RUN,
    BREAK,
    ROOT,      // RECIPROCAL, then POWER
    YIELDTO,   // YIELDTO, then RETURN
    HEADER,    // a function definition header (see Header)
    CLOSE,     // ";" and "FUNCTIONEND"
    OMBRELOP,  // "::"
};

// Header forms (in `opcode` of a HEADER entry); `operand` holds the arguments
// of the fixed forms.
enum Header : uint16_t {
    H_FIXED,      // ":", NEADIC, FUNCTION, NILADIC .. TRIADIC
    H_ARGS,       // ARGS n FUNCTION
    H_VARSNEADIC, // VARS m NEADIC
    H_VARS,       // VARS m NILADIC / MONADIC / DYADIC / TRIADIC
    H_ARGSVARS,   // ARGS n VARS m FUNCTION
    H_VARSARGS,   // VARS m ARGS n FUNCTION
};

// Flags of an entry.
enum : uint8_t {
    NOTRAIL = 1,     // recognised without a following byte
    INOUT = 2,       // marks the open definition INOUT
    PROB = 4,        // marks it ISPROBABLE
    GLOB = 8,        // marks it GLOBAL
    GCHANGE = 16,    // marks it GLOBALCHANGE
    ASSIGNSET = 32,  // ASSIGN and SET: takes the last name reference off `varstack`
};

// Bytes of a pattern with a meaning of their own.
constexpr char BLANKS = '\x1f';        // blanks, tabs, carriage returns, newlines: any number
constexpr char BLANKSQUOTES = '\x1e';  // the same, double quotes and "|" too
constexpr char NUMBER = '\x1d';        // an optional sign ("-" or 0xAF) and digits

// One keyword or symbol: its text and what writing it does.
struct Entry {
    const char* pattern;  // the text, with the pattern bytes above
    Kind kind;
    uint16_t opcode;   // the instruction written (a Header form for HEADER)
    uint16_t operand;  // its operand
    uint8_t flags;     // the flags of an entry above
    double value;  // IMPLICIT: the operand's value
    bool real;     // IMPLICIT: the operand is a real
};

// The entries whose pattern starts with the given byte, in table order.
const std::vector<const Entry*>& entries(unsigned char first);

}  // namespace vocab
