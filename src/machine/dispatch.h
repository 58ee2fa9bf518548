// How an OPERATOR record reaches its handler. Internal to the machine.
//
// Instructions are grouped in families (scalar, structural, stack, control,
// input and output, ...). Each family keeps one table of routes in its own
// file; a route gives an instruction (or a run of consecutive instructions)
// its handler. The loop runs an instruction's pre-check word first and then
// the handler its family routes it to; an instruction that no family routes
// is refused with 993. See dispatch.cpp for the list of families.
#pragma once
#include <cstddef>
#include <cstdint>
#include "../runtime/value.h"

struct Scope;

// What an instruction asks of the loop after it ran.
enum class Outcome {
    next,   // go on with the next record
    leave,  // an error was reported: leave the level, the stack as the handler left it
    end,    // the level ends as at its END record (ENDPROCESS at a nested level)
    ret,    // the function is left (FUNCTIONEND, RETURN, YIELD, JUMP 0)
    jump,   // go on with the record the handler put in L.pc
};

// The running level: what a handler reads and moves.
struct Level {
    DataElement* pc;            // the record being executed
    Scope* scope;               // the innermost name scope
    DataElement* framebase;     // slot 0 of the running function's frame
    DataElement* argumentbase;  // the lowest entry that belongs to the level
    DataElement* sp;            // the level's stack pointer
    DataElement* quads;         // the system variables
    int level;                  // 0 for a sentence of the read-translate-execute loop
    int processor;              // whose generator SEED and RANDOMISE seed
    int check = -1;             // the CHECK state: -1 none yet, 0 or 1
    double began = 0;           // when a nested level started (timing)
    DataElement* programme = nullptr;  // the level's first record (JUMP counts from it)
    Scope* startscope = nullptr;       // the scope the level started with (CONTEXT changes L.scope)
    DataElement* header = nullptr;     // the header copy of the function whose body runs, if any
    bool localtrace = false;           // TRACE or STEP ran in this level (RUN clears it)
    bool localstep = false;            // STEP ran in this level (RUN clears it)
};

// Handed from a call to the nested level it starts: the header copy of the
// body about to run (read and cleared by the level).
extern thread_local DataElement* nextheader;
// The stack pointer of the innermost nested level that an unwinding error left.
extern thread_local DataElement* unwindsp;

// Entries on the stack that belong to the level.
inline int entries(const Level& L) { return int(L.sp - L.argumentbase + 1); }

// Releases and pops the top entry.
void popentry(Level& L);

// Reports error code for record (with clause, a sentence added to its text,
// when given) and asks the loop to leave the level.
Outcome refuse(Level& L, int code, DataElement* record, const char* clause = nullptr);

// Executes one record of any kind (the modifiers run their guarded instruction through it).
Outcome executerecord(Level& L, DataElement* record);

// What the pre-check of an instruction decided.
enum class Check {
    go,     // run the handler
    done,   // the pre-check gave the result itself (an empty argument of a dyadic scalar function)
    leave,  // an error was reported: leave the level
};
// The pre-check of an OPERATOR record by its word (see Types in runtime/instructions.h).
Check precheck(Level& L, DataElement* record, uint32_t word);

// Reports a job's error where no unwind may follow (a fault code reports and
// throws; that throw ends here).
void reportonly(int code, DataElement* record);

// Calls the function value on top of the level's stack (user functions):
// arguments and local slots laid out as its header says, its body run as a
// nested level, its results moved down over its frame. Errors 800 and 806
// leave the level; the function value is gone from the stack in every case.
Outcome callfunction(Level& L, DataElement* record);
// The same for a function value f that the caller holds (it stays off the
// stack and keeps its hold): the arguments are the top entries.
Outcome callheld(Level& L, DataElement* record, const DataElement& f);

// Runs programme as a nested level of L (level + 1) and sets L.sp to what it
// returns. False, with error 806 reported, when nesting would go deeper than
// the level limit or the native stack allows. An unwinding error leaves L.sp
// at the stack as the nested level left it.
bool runnested(Level& L, DataElement* record, DataElement* programme, Scope* scope,
               DataElement* framebase, DataElement* argumentbase);

// Executes the value on top as EXECUTE does: calls a function, runs a
// character vector as text; anything else is error 995.
Outcome executevalue(Level& L, DataElement* record);

// A handler runs after the instruction's pre-check.
using Handler = Outcome (*)(Level& L, DataElement* record);

// One line of a family table: instructions first..last go to handler.
struct Route {
    uint16_t first;
    uint16_t last;
    Handler handler;
    constexpr Route(int code, Handler h) : first(uint16_t(code)), last(uint16_t(code)), handler(h) {}
    constexpr Route(int from, int to, Handler h) : first(uint16_t(from)), last(uint16_t(to)), handler(h) {}
};

// A family: its name (for diagnostics), its table, and whether its
// instructions overlap a split job (see overlapping below).
struct Family {
    const char* name;
    const Route* routes;
    size_t count;
    bool overlaps = false;
};

// How a family's instructions stand to a split job that is still outstanding.
enum class Overlap {
    never,    // the loop collects the job before the instruction runs
    scalar,   // the instruction may run beside it: it reads only its own
              // arguments, and its pre-check collects a job that fills one
};

template <size_t N>
constexpr Family family(const char* name, const Route (&routes)[N], Overlap o = Overlap::never) {
    return Family{name, routes, N, o == Overlap::scalar};
}

// The families, each defined in its own file.
extern const Family scalarfamily;      // scalarwords.cpp: the monadic and dyadic scalar functions
extern const Family structuralfamily;  // structuralwords.cpp: shape, restructuring and selection
extern const Family stackfamily;       // stackwords.cpp: stack, parallelism and generator words
extern const Family controlfamily;     // controlwords.cpp: IF_YES, IF_NO; DISPERSE, OPTIMISED, CALL do nothing
extern const Family iofamily;          // iowords.cpp: files and streams
extern const Family functionfamily;    // functionwords.cpp: calls, leaving, jumps, loops and decisions
extern const Family variablefamily;    // variablewords.cpp: names, memo, evaluation and contexts
extern const Family tracingfamily;     // tracing.cpp: tracing, stepping and editing
extern const Family assemblefamily;    // assemblewords.cpp: ASSEMBLE and DISASSEMBLE

// The handler routed to instruction code, or null when no family routes it.
Handler handlerof(int code);

// The first instruction that two routes claim, or -1 (a fault in the tables).
int doublerouted();

// True when instruction code may run while a split job is outstanding: its
// family is declared Overlap::scalar. Every other record but a push of plain
// data has the job collected before it runs (executerecord), and every level
// collects it before it ends, so that no handler, call, return, trace or
// error path reads, moves, copies or releases an entry a job may still fill.
bool overlapping(int code);
// The name of the family that routes code, or null.
const char* familyof(int code);

// Handlers that several families share.
Outcome doesnothing(Level& L, DataElement* record);  // recognised words that act on nothing yet
template <int Code>
Outcome refuses(Level& L, DataElement* record) {  // words that always answer with error Code
    return refuse(L, Code, record);
}
