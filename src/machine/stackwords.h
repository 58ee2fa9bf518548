// The stack, parallelism and generator words that the machine performs itself
// (CLEAR, DISCARD, RIGHT, SWAP, MARK, COLLECT, COUNTSTACK, COUNTTOMARK,
// CLEARTOMARK, DUPLICATE, PARALLEL, SERIAL, NOOP, WAIT, SLEEP, SEED,
// RANDOMISE, ENDPROCESS). Internal to the machine.
#pragma once
#include "../runtime/value.h"

// What an instruction asks of the loop after it ran.
enum class Outcome {
    next,   // go on with the next record
    leave,  // an error was reported: leave the level, the stack as the handler left it
    end,    // the level ends as at its END record (ENDPROCESS at a nested level)
};

// The view of the running level that the words need.
struct LevelView {
    DataElement** psp;          // the level's stack pointer
    DataElement* argumentbase;  // the lowest entry that belongs to the level
    DataElement* quads;
    int level;
    int processor;  // whose generator SEED and RANDOMISE seed
};

// True for the instructions below.
bool isstackword(int code);
// Runs one of them after its pre-check.
Outcome stackword(int code, DataElement* record, const LevelView& v);

// True for a mark: an OPERATOR entry whose instruction is MARK.
inline bool ismark(const DataElement* e) {
    return e->rank == RK_OPERATOR && e->opcode == op::MARK;
}
