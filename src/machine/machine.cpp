// The virtual machine: record-by-record execution of a programme on the data
// stack, the pre-check words, the dispatch of instructions, the level-0
// recovery point and the end of a sentence.
#include "machine.h"

#include <sys/time.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <exception>
#include <initializer_list>
#include <new>

#include "../dyadic/dyadic.h"
#include "../monadic/monadic.h"
#include "../runtime/exception.h"
#include "../runtime/printer.h"
#include "../runtime/refderef.h"
#include "../structural/structural.h"
#include "../translator/symtab.h"
#include "coprocessor.h"
#include "shapewords.h"
#include "stackwords.h"

DataElement stack[2 * STACKHALF];
DataElement* stacktops[2] = {&stack[STACKHALF - 1], &stack[2 * STACKHALF - 1]};
DataElement* stacktop = &stack[STACKHALF - 1];

double operators = 0;
double operations = 0;
double flopos = 0;
double verbs = 0;

int32_t argsc = 0;
char** argsv = nullptr;
uint8_t constraindirectories = 1;
uint8_t timing = 0;
uint8_t performance = 0;
uint8_t processor_performance = 0;
int64_t MHz = 0;
uint8_t opstime = 0;
uint8_t flops = 0;
uint8_t terse_ops = 0;
uint8_t just_summary = 0;
int32_t thrds = 1;
int64_t maxdatamem = 0;
int64_t maxstackmem = 0;
double physmem = 16777216.0;

double starttime = 0;
double tval = 0;
double prevtime = 0;
double duration = 0;

HashEntry* memory[2] = {nullptr, nullptr};
Scope* variables[2] = {nullptr, nullptr};
TimingEntry InstructionTiming[270] = {};

double wallclock() {
    struct timeval tv;
    gettimeofday(&tv, nullptr);
    return double(tv.tv_sec) + double(tv.tv_usec) * 1e-6;
}

// ---------------------------------------------------------------------------
// Pre-check words.

namespace {

constexpr std::array<uint32_t, 270> buildtypes() {
    std::array<uint32_t, 270> t{};
    auto set = [&t](uint32_t w, std::initializer_list<int> codes) {
        for (int c : codes) t[size_t(c)] = w;
    };
    auto range = [&t](uint32_t w, int from, int to) {
        for (int c = from; c <= to; ++c) t[size_t(c)] = w;
    };
    using namespace op;
    set(0, {CONTEXT, DISPERSE, COUNTSTACK, COUNTTOMARK, SGIG, SAIG, SAIL, SLIL});
    set(1, {CLEAR, DISCARD, RIGHT, SWAP, MARK, COLLECT, CLEARTOMARK, EDIT, CALL, ENDPROCESS});
    set(2, {TRACE, RUN});
    set(3, {STEP});
    set(4, {INPUT, QUOTEDIN, TIME, VARIABLES, FUNCTIONS, RANDOMISE});
    set(6, {NIHIL, WAIT, RETURN, YIELD, FUNCTIONEND, NOOP, PREFIX, INFIX});
    set(7, {WIPE});
    set(10, {POSITION, ROLL, RANDOM});
    range(10, CONJUGATE, ISPOLAR);
    range(10, SIN, CBRT);
    range(10, POW2, LOG10);
    set(12, {SEED, READ, TEXTREAD, LOAD, RAVEL, TABLE, ENCLOSE, INTERVAL, FORMAT, SHAPE, RANK, REWIND});
    set(13, {OUTPUT, PRINT, SAVE, DUMPSTACK, REMEMBER, ENASCII, ENCAPSULATE, DEASCII, DECAPSULATE,
             RAVELAXIS, ENCLOSEAXIS, DISCLOSE, DISCLOSEAXIS, FIRST, REST, ENLIST, GRADEUP, GRADEDOWN,
             MATRIXINVERSE, ASSEMBLE, DISASSEMBLE, MIRROR, REVERSE, REVERSEAXIS, REVERSELASTAXIS,
             TRANSPOSE, DEPTH, CLOSE, SCAN, SCANLASTAXIS, REDUCE, REDUCELASTAXIS});
    set(14, {SLEEP, EXECUTE, RESULT, REEVALUATE, OPERATOR, GET, DO, GOTO, JUMP, CHECK, YIELDTO, SERIAL});
    set(15, {AT, FORGET, PEEK, DUPLICATE, PARALLEL});
    range(18, ADD, NOTEQUIVALENT);
    set(20, {GROUP, OPEN, DATAIN, SEEK, INDEXED, INDEXEDAXIS, INDEX, INDEXAXIS});
    set(21, {WRITE, APPEND, TEXTWRITE, TEXTAPPEND, DATAOUT, STREAMEDIT, RESHAPE, CATENATE,
             CATENATEAXIS, CATENATELASTAXIS, LAMINATE, PARTITION, PARTITIONAXIS, PICK, DROP, DROPAXIS,
             TAKE, TAKEAXIS, WITHOUT, INDEXOF, MEMBER, GRADEUPCOLLATING, GRADEDOWNCOLLATING, DEAL, FIND,
             ENCODE, DECODE, MATRIXDIVIDE, MATCH, FORMATSPECIFIED, EXPAND, EXPANDAXIS, EXPANDLASTAXIS,
             OUTERPRODUCT, INNERPRODUCT, SCANAXIS, REDUCEAXIS, REDUCENWISE, REDUCENWISEAXIS,
             REDUCENWISELASTAXIS, COMPRESS, COMPRESSAXIS, COMPRESSLASTAXIS, REPLICATE, REPLICATEAXIS,
             REPLICATELASTAXIS, ROTATE, ROTATEAXIS, ROTATELASTAXIS, TRANSPOSEGENERAL});
    set(22, {LOOP, EACH, IF, DIP});
    set(23, {ASSIGN, SET, POKE});
    set(28, {INTRODUCE, EXTRODUCE});
    set(30, {MASK, DEEP});
    set(35, {OPTIMISED});
    set(36, {WRAP, REFLECT, EXACT, IF_YES, IF_NO, BASIC, PREVIOUS, SMALL, LARGE});
    return t;
}

constexpr std::array<uint32_t, 270> TYPES = buildtypes();

}  // namespace

const uint32_t Types[270] = {
#define T8(i) TYPES[i], TYPES[i + 1], TYPES[i + 2], TYPES[i + 3], TYPES[i + 4], TYPES[i + 5], TYPES[i + 6], TYPES[i + 7]
    T8(0),   T8(8),   T8(16),  T8(24),  T8(32),  T8(40),  T8(48),  T8(56),  T8(64),
    T8(72),  T8(80),  T8(88),  T8(96),  T8(104), T8(112), T8(120), T8(128), T8(136),
    T8(144), T8(152), T8(160), T8(168), T8(176), T8(184), T8(192), T8(200), T8(208),
    T8(216), T8(224), T8(232), T8(240), T8(248), T8(256),
    TYPES[264], TYPES[265], TYPES[266], TYPES[267], TYPES[268], TYPES[269]
#undef T8
};

void checkpush(DataElement* sp) {
    if (sp >= &stack[0] && sp < &stack[STACKHALF]) {
        if (sp >= stacktops[0]) exceptionjump(806);
    } else if (sp >= &stack[STACKHALF] && sp < &stack[2 * STACKHALF]) {
        if (sp >= stacktops[1]) exceptionjump(806);
    }
}

// ---------------------------------------------------------------------------
// The loop.

namespace {

struct Level {
    DataElement* pc;
    Scope* scope;
    DataElement* framebase;
    DataElement* argumentbase;
    DataElement* sp;
    DataElement* quads;
    int level;
    int processor;
    int check = -1;  // the CHECK state: -1 none yet, 0 or 1
    double began = 0;
};

int entries(const Level& L) { return int(L.sp - L.argumentbase + 1); }

Outcome refuse(Level& L, int code, DataElement* record) {
    exception(code, &L.sp, record);
    return Outcome::leave;
}

// Pushes a shared copy of value (806 when the stack is full).
Outcome pushcopy(Level& L, DataElement* record, const DataElement* value) {
    if (L.sp >= stacktop) return refuse(L, 806, record);
    DataElement* slot = L.sp + 1;
    *slot = *value;
    referencepoint(slot);
    L.sp = slot;
    return Outcome::next;
}

// The condition test of a record: 1 to run it, 0 to pass it over, -1 after
// error 147 or 148.
int condition(Level& L, DataElement* record) {
    if (!(record->flags & CONDITIONAL)) return 1;
    const bool yes = record->flags & YES;
    if (L.check == -1) {
        exception(yes ? 147 : 148, &L.sp, record);
        return -1;
    }
    if (yes) return L.check == 1;
    return L.check == 0;
}

// Replaces a record's name cache (scope node and value block), one reference each.
void setcache(DataElement* record, Scope* scope, DataElement* value) {
    increment(scope);
    increment(value);
    Scope* oldscope = static_cast<Scope*>(record->link);
    DataElement* oldvalue = static_cast<DataElement*>(record->datap);
    record->link = scope;
    record->datap = value;
    release(oldscope);
    release(oldvalue);
}

void clearcache(DataElement* record) {
    Scope* oldscope = static_cast<Scope*>(record->link);
    DataElement* oldvalue = static_cast<DataElement*>(record->datap);
    record->link = nullptr;
    record->datap = nullptr;
    release(oldscope);
    release(oldvalue);
}

// The value block of a VARIABLE or ADDRESS record's name, or null when the
// name has none. An ADDRESS name that is not found is entered.
DataElement* resolve(Level& L, DataElement* record, bool address) {
    const uint16_t code = record->scope;
    if (code != op::SAIG && code != op::SAIL && code != op::SLIL)
        return static_cast<DataElement*>(record->datap);  // bound by the translator
    Scope* cached = static_cast<Scope*>(record->link);
    if (cached && record->datap && L.scope && cached->table == L.scope->table)
        return static_cast<DataElement*>(record->datap);
    if (!L.scope || !record->name) return nullptr;
    if (HashEntry* entry = checkmeaning(L.scope, record->name)) {
        setcache(record, L.scope, entry->value);
        return entry->value;
    }
    if (!address) {
        clearcache(record);
        return nullptr;
    }
    // An address of a name not found enters it: the base table for SAIG, the
    // innermost table otherwise.
    HashTable* table = code == op::SAIG && L.scope->base ? L.scope->base->table : L.scope->table;
    if (!table) return nullptr;
    HashEntry* entry = table->tablekind == 4 ? smallhashtab(table, record->name) : hashtab(table, record->name);
    if (!entry || !entry->value) return nullptr;
    setcache(record, L.scope, entry->value);
    return entry->value;
}

// Frame slot k of a LOCAL record, or null when k lies outside the frame.
DataElement* frameslot(Level& L, DataElement* record) {
    if (!record->data) return nullptr;
    const int64_t k = record->data[0].value.i[0];
    if (k < 0 || k > L.sp - L.framebase) return nullptr;
    return L.framebase + k;
}

// The largest element count among the n top entries (values only).
uint64_t largestcount(const Level& L, int n) {
    uint64_t largest = 0;
    for (int i = 0; i < n && L.sp - i >= L.argumentbase; ++i) {
        const DataElement* e = L.sp - i;
        if (e->rank >= 0 && e->count > largest) largest = e->count;
    }
    return largest;
}

void waitwhenbig(const Level& L, int n) {
    if (processors < 2) return;
    const uint64_t largest = largestcount(L, n);
    if (largest >= uint64_t(processors) && int64_t(largest) > MIN_PARALLEL) wait_for_coprocessors(L.sp, n);
}

enum class Check { go, done, leave };

// An instruction that reads its arguments collects a pending job that is
// still filling one of them, whether or not its pre-check word waits: the
// split threshold may have changed since the job was published, so the
// instruction's own driver need not split (and wait) again.
void waitforarguments(const Level& L, int n) {
    if (!jobpending()) return;
    const DataElement* e = to_coprocessors.element;
    if (e && e <= L.sp && e > L.sp - n) wait_for_coprocessors(L.sp, n);
}

Check need(Level& L, DataElement* record, int n) {
    if (entries(L) < n) {
        exception(800, &L.sp, record);
        return Check::leave;
    }
    return Check::go;
}

// The pre-check of an OPERATOR record by its word.
Check precheck(Level& L, DataElement* record, uint32_t word) {
    auto wait = [&] { wait_for_coprocessors(L.sp, 0); };
    if (word >= 10 && word < 32) waitforarguments(L, word < 16 ? 1 : word < 24 ? 2 : 3);
    switch (word) {
        case 1:
        case 5:
        case 7:
            wait();
            return Check::go;
        case 11:
            if (entries(L) >= 1) waitwhenbig(L, 1);
            [[fallthrough]];
        case 10:
            if (need(L, record, 1) == Check::leave) return Check::leave;
            if (L.sp->rank == RK_OPERATOR) {
                exception(200, &L.sp, record);
                return Check::leave;
            }
            return Check::go;
        case 12:
        case 14:
            return need(L, record, 1);
        case 13:
        case 15:
            wait();
            return need(L, record, 1);
        case 18:
        case 19: {
            if (need(L, record, 2) == Check::leave) return Check::leave;
            if (word == 19) waitwhenbig(L, 2);
            DataElement* right = L.sp;
            DataElement* left = L.sp - 1;
            if (right->rank == RK_OPERATOR || left->rank == RK_OPERATOR) {
                exception(200, &L.sp, record);
                return Check::leave;
            }
            // An empty argument makes the other one the result.
            if (right->flags & ISEMPTY) {
                dereferencepoint(right);
                L.sp = left;
                return Check::done;
            }
            if (left->flags & ISEMPTY) {
                // The right argument moves down (a job filling it was collected above).
                dereferencepoint(left);
                *left = *right;
                L.sp = left;
                return Check::done;
            }
            return Check::go;
        }
        case 20:
        case 22:
            return need(L, record, 2);
        case 21:
        case 23:
            if (need(L, record, 2) == Check::leave) return Check::leave;
            waitwhenbig(L, 2);
            return Check::go;
        case 25:
            waitwhenbig(L, 3);
            return Check::go;
        case 28:
        case 30:
            return need(L, record, 3);
        case 29:
        case 31:
            if (need(L, record, 3) == Check::leave) return Check::leave;
            waitwhenbig(L, 3);
            return Check::go;
        default:
            return Check::go;  // 0, 2-4, 6, 8, 9, 16, 17, 24, 26, 27 and the modifier words
    }
}

bool isdoingnothing(int c) {
    using namespace op;
    switch (c) {
        case RAVELAXIS: case TABLE: case ENCLOSEAXIS: case DISCLOSEAXIS: case GRADEUP: case GRADEDOWN:
        case MATRIXINVERSE: case FORMAT: case REVERSEAXIS: case REVERSELASTAXIS: case DATAIN:
        case DATAOUT: case SEEK: case CATENATEAXIS: case CATENATELASTAXIS: case LAMINATE:
        case PARTITION: case PARTITIONAXIS: case PICK: case DROP: case DROPAXIS: case TAKE:
        case TAKEAXIS: case WITHOUT: case INDEXOF: case MEMBER: case GRADEUPCOLLATING:
        case GRADEDOWNCOLLATING: case DISPERSE: case OPTIMISED: case CALL:
            return true;
        default:
            return false;
    }
}

Outcome executerecord(Level& L, DataElement* record);

// Reports a job's error where no unwind may follow (a fault code reports and
// throws; that throw ends here).
void reportonly(int code, DataElement* record) {
    try {
        exception(code, nullptr, code < -999 ? nullptr : record);
    } catch (const Unwind&) {
    }
}

// IF_YES and IF_NO: run the guarded instruction under the level's CHECK state.
Outcome modifier(Level& L, DataElement* record, int code) {
    const bool yes = code == op::IF_YES;
    if (L.check == -1) return refuse(L, yes ? 147 : 148, record);
    const bool run = yes ? L.check == 1 : L.check == 0;
    const uint16_t guarded = record->operand;
    const uint32_t guardedoperand = record->count;
    if (guarded == uint16_t(RK_FUNCTION)) {
        // The modifier guards the function value on top of the stack.
        if (entries(L) < 1) return refuse(L, 800, record);
        if (!run) {
            dereferencepoint(L.sp);
            --L.sp;
            return Outcome::next;
        }
        return refuse(L, 993, record);  // calls of user functions are not built yet
    }
    if (!run) return Outcome::next;
    if (guarded >= op::COUNT || guarded == op::IF_YES || guarded == op::IF_NO) return refuse(L, 993, record);
    // Run the guarded instruction in the record itself; its stored form comes
    // back however the instruction ends. A split job that the instruction left
    // behind reads the record, so it is collected before the record is restored.
    struct Restore {
        DataElement* r;
        uint16_t modifiercode, guarded;
        uint32_t operand;
        bool active = true;
        void now() {
            r->opcode = modifiercode;
            r->operand = guarded;
            r->count = operand;
            active = false;
        }
        ~Restore() {
            if (!active) return;
            if (jobpending() && to_coprocessors.instruction == r) {
                if (int e = collect_coprocessors()) reportonly(e, r);
            }
            now();
        }
    } restore{record, uint16_t(code), guarded, guardedoperand};
    record->opcode = guarded;
    record->operand = uint16_t(guardedoperand);
    record->count = 0;
    flopos = 0;
    operators += 1;
    Outcome o = executerecord(L, record);
    if (jobpending() && to_coprocessors.instruction == record) wait_for_coprocessors(L.sp, 0);
    restore.now();
    return o;
}

Outcome operatorbody(Level& L, DataElement* record) {
    myslot().flops = 0;
    const int c = record->opcode;
    if (c >= op::COUNT) return refuse(L, 993, record);
    switch (precheck(L, record, Types[c])) {
        case Check::leave: return Outcome::leave;
        case Check::done: return Outcome::next;
        case Check::go: break;
    }
    using namespace op;
    if ((c >= CONJUGATE && c <= ISPOLAR) || c == ROLL || c == RANDOM) {
        MonadicDriver driver = monadicdriver(c);
        if (!driver) return refuse(L, 993, record);
        DataElement* top = L.sp;
        if ((c == FLOOR || c == CEILING || c == TRUNCATE) && (top->flags & HASINTEGER) &&
            !(top->flags & COMPLEXED))
            return Outcome::next;
        if (c == PROBABLY || c == ROLL || c == RANDOM) top->flags |= ISPROBABLE;
        driver(top, record, L.quads, 0);
        return Outcome::next;
    }
    if (c >= ADD && c <= NOTEQUIVALENT) {
        DyadicDriver driver = dyadicdriver(c);
        if (!driver) return refuse(L, 993, record);
        driver(&L.sp, record, L.quads, 0);
        return Outcome::next;
    }
    int failed = 0;
    switch (c) {
        case POSITION: return refuse(L, 994, record);
        case RAVEL: failed = ravel(&L.sp, record, L.quads); break;
        case ENCLOSE: failed = enclose(&L.sp, record, L.quads); break;
        case DISCLOSE: failed = disclose(&L.sp, record, L.quads); break;
        case FIRST: failed = first(&L.sp, record, L.quads); break;
        case REST: failed = rest(&L.sp, record, L.quads); break;
        case SHAPE: failed = shapeof(&L.sp, record, L.quads); break;
        case RANK: failed = rankof(&L.sp, record, L.quads); break;
        case DEPTH: failed = depthof(&L.sp, record, L.quads); break;
        case INTERVAL: interval(&L.sp, record, L.quads); break;
        case ENLIST: enlist(&L.sp, record, L.quads); break;
        case RESHAPE:
        case MATCH: {
            // Success pops the top; an error that leaves the level leaves both entries.
            DataElement* before = L.sp;
            if (c == RESHAPE) reshape(&L.sp, record, L.quads);
            else match(&L.sp, record, L.quads);
            if (L.sp == before) return Outcome::leave;
            break;
        }
        case IF_YES:
        case IF_NO:
            return modifier(L, record, c);
        default:
            if (isstackword(c)) {
                LevelView v{&L.sp, L.argumentbase, L.quads, L.level, L.processor};
                return stackword(c, record, v);
            }
            if (isdoingnothing(c)) return Outcome::next;
            return refuse(L, 993, record);  // NIHIL, codes 261 and above, and what is not built yet
    }
    return failed ? Outcome::leave : Outcome::next;
}

// The time that nested levels run under the OPERATOR record being timed
// (option -i): their own records are booked by their own instructions.
double nestedtime = 0;

// An OPERATOR record with per-instruction timing: the time from the last
// stamp to its end, less the nested levels it ran, is booked under its code
// (the guarded instruction's for a condition modifier, which the modifier
// runs through this same path). TRACE, STEP, RUN, a NOOP that carries data
// and the modifiers themselves are not booked.
Outcome operatorrecord(Level& L, DataElement* record) {
    if (!opstime) return operatorbody(L, record);
    const int c = record->opcode;
    using namespace op;
    if (c >= COUNT || c == TRACE || c == STEP || c == RUN || c == IF_YES || c == IF_NO ||
        (c == NOOP && record->datap))
        return operatorbody(L, record);
    const double t0 = tval;
    const double o0 = operations;
    struct Nested {
        double saved;
        ~Nested() { nestedtime = saved; }
    } nested{nestedtime};
    nestedtime = 0;
    const Outcome o = operatorbody(L, record);
    if (o != Outcome::leave) {
        double d = wallclock() - t0 - nestedtime;
        if (!(d > 0)) d = 0;
        TimingEntry& t = InstructionTiming[c];
        t.seconds += d;
        t.squares += d * d;
        const double ops = operations - o0;
        t.operations += ops != 0 ? ops : 1;
        t.flops += flopos;
    }
    return o;
}

// Executes one record by its kind (step 5 of the loop).
Outcome executerecord(Level& L, DataElement* record) {
    switch (record->rank) {
        case RK_OPERATOR:
            return operatorrecord(L, record);
        case RK_FUNCTION:
            // Calls of user functions come with the function words.
            if (record->flags & ISOPERATOR) return refuse(L, 993, record);
            return pushcopy(L, record, record);
        default:
            break;
    }
    const int runs = condition(L, record);
    if (runs < 0) return Outcome::leave;
    if (runs == 0) return Outcome::next;
    switch (record->rank) {
        case RK_VARIABLE: {
            DataElement* value = resolve(L, record, false);
            if (!value || value->flags == 0) return refuse(L, 23, record);
            if (value->rank == RK_FUNCTION) {
                const DataElement* header = static_cast<const DataElement*>(value->body);
                const uint32_t headerflags = header ? header->flags : value->flags;
                if (headerflags & ISOPERATOR) return refuse(L, 993, record);
                Outcome o = pushcopy(L, record, value);
                if (o == Outcome::next) L.sp->flags = headerflags;
                return o;
            }
            return pushcopy(L, record, value);
        }
        case RK_LABEL: {
            DataElement* value = static_cast<DataElement*>(record->datap);
            if (!value || value->flags == 0) return refuse(L, 23, record);
            return pushcopy(L, record, value);
        }
        case RK_ADDRESS: {
            if (!resolve(L, record, true)) return refuse(L, 23, record);
            return pushcopy(L, record, record);
        }
        case RK_LOCALVARIABLE: {
            DataElement* slot = frameslot(L, record);
            if (!slot || slot->rank == RK_VARIABLE) return refuse(L, 23, record);
            return pushcopy(L, record, slot);
        }
        case RK_LOCALADDRESS: {
            DataElement* slot = frameslot(L, record);
            if (!slot) return refuse(L, 23, record);
            if (L.sp >= stacktop) return refuse(L, 806, record);
            DataElement* e = L.sp + 1;
            std::memset(e, 0, sizeof *e);
            e->rank = RK_ADDRESS;
            e->flags = ISLOCAL | ISADDRESS;
            e->count = 1;
            e->datap = slot;
            L.sp = e;
            return Outcome::next;
        }
        case RK_UNUSED:
            std::fputs(" Unused type:", stderr);
            return Outcome::leave;
        case RK_INVALID:
            std::fputs(" Unusable symbol:", stderr);
            return Outcome::leave;
        default:
            return pushcopy(L, record, record);
    }
}

// Collects an outstanding job before the level-0 run hands its stack back:
// nothing a coprocessor still reads may be moved or released after it. The
// job's error, if any, is reported here once.
void settle() {
    if (!jobpending()) return;
    DataElement* record = to_coprocessors.instruction;
    if (int e = collect_coprocessors()) reportonly(e, record);
}

// Replaces the top entry by an empty vector after running out of memory or a
// user interrupt.
void discardtop(Level& L) {
    DataElement empty;
    try {
        makeemptyvector(&empty);
    } catch (const Unwind&) {
        return;
    } catch (const std::bad_alloc&) {
        return;
    }
    std::puts("\n-- - Discarding the bad TOS value...");
    A_Problem = 0;
    const uint32_t ascii = L.sp->flags & HASASCII;
    dereferencepoint(L.sp);
    *L.sp = empty;
    L.sp->flags |= ascii;
}

// Leaving a level after an error that the loop or a handler detected itself.
DataElement* leavelevel(Level& L) {
    if (L.level == 0) settle();
    if (PrintOut) {
        PrintOut = 0;
        return L.sp;
    }
    if (L.level == 0 && !endprocess && A_Problem == 1 && L.sp >= L.argumentbase) discardtop(L);
    return L.sp;
}

DataElement* endoflevel(Level& L) {
    if (L.level > 0) {
        tval = wallclock();
        duration = tval - L.began;
        nestedtime += duration;
        return L.sp;
    }
    wait_for_coprocessors(L.sp, 0);
    // An interrupt during the sentence's last operation (or the wait) is acted on here.
    pollinterrupt();
    if (performance || processor_performance) {
        tval = wallclock();
        duration = tval - prevtime;
        std::fputc('\n', stdout);
        if (performance && operators != 0)
            std::printf(
                "\n-->\tExecuted %.0lf operators, %.0lf operations.\n-->\tPerformance:\t%.2lf Ombrel "
                "operators/sec,\n\t\t\t%.2lf scalar operations/sec.\n",
                operators, operations, operators / duration, operations / duration);
        if (processor_performance)
            std::printf("\n-->\tProcessor performance: %lg Ombrel operations per Mhz\n",
                        (operators + operations) / duration / double(MHz));
    }
    if (timing) writetime(-6, -1);
    if (L.sp >= L.argumentbase) dump(stdout, "\n\n", L.sp);
    else std::fputs("\n-\n", stdout);
    return L.sp;
}

DataElement* runlevel(Level& L) {
    for (;;) {
        DataElement* record = L.pc;
        if (record->flags == 0) return endoflevel(L);
        pollinterrupt();
        flopos = 0;
        operators += 1;
        switch (executerecord(L, record)) {
            case Outcome::next: break;
            case Outcome::leave: return leavelevel(L);
            case Outcome::end: return endoflevel(L);  // ENDPROCESS at a nested level
        }
        if (opstime) tval = wallclock();
        ++L.pc;
    }
}

// What the level-0 recovery point does with an unwinding error.
DataElement* recover(Level& L) {
    deferreport = 0;
    settle();
    if (endprocess) {
        PrintOut = 0;
        return L.sp;
    }
    if (PrintOut) {
        PrintOut = 0;
        return L.sp;
    }
    std::fputs("\nException processing:...", stdout);
    return leavelevel(L);
}

}  // namespace

DataElement* machine(DataElement* programme, Scope* scope, DataElement* framebase,
                     DataElement* argumentbase, DataElement* sp, DataElement* quads, int level,
                     int processor) {
    Level L{programme, scope, framebase, argumentbase, sp, quads, level, processor};
    if (opstime || timing) tval = wallclock();
    if (level > 0) {
        L.began = wallclock();
        return runlevel(L);
    }
    if (timing || performance || processor_performance) prevtime = wallclock();
    // The level-0 recovery point: every unwinding error of the sentence ends here.
    // A fault signal raised while the sentence runs unwinds here as well.
    try {
        DataElement* result = nullptr;
        faultguarded([&] { result = runlevel(L); });
        return result;
    } catch (const Unwind&) {
        return recover(L);
    } catch (const std::bad_alloc&) {
        exception(27);
        return recover(L);
    } catch (const std::exception&) {
        exception(991);
        return recover(L);
    }
}
