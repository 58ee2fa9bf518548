// The virtual machine: record-by-record execution of a programme on the data
// stack, the running of an OPERATOR record (pre-check, handler, timing), the
// level-0 recovery point and the end of a sentence. The handlers come from the
// family tables (dispatch.h).
#include "machine.h"

#include <cstdio>
#include <cstring>
#include <exception>
#include <new>

#include "../runtime/exception.h"
#include "../runtime/instructions.h"
#include "../runtime/numbers.h"
#include "../runtime/printer.h"
#include "../runtime/refderef.h"
#include "../translator/symtab.h"
#include "../parallel/coprocessor.h"
#include "dispatch.h"
#include "tracing.h"

int32_t argsc = 0;
char** argsv = nullptr;

uint8_t timing = 0;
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
double duration = 0;

HashEntry* memory[2] = {nullptr, nullptr};
Scope* variables[2] = {nullptr, nullptr};

// ---------------------------------------------------------------------------
// The loop.

namespace {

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

// Replaces a record's name cache (scope node and value block). Every holder
// of a function body holds one count on each block its records point to, so
// a record of a body takes and gives back as many counts as the body has
// holders; a record of a sentence, one.
void setcache(DataElement* record, Scope* scope, DataElement* value, int64_t holders) {
    Scope* oldscope = static_cast<Scope*>(record->link);
    DataElement* oldvalue = static_cast<DataElement*>(record->datap);
    for (int64_t i = 0; i < holders; ++i) {
        increment(scope);
        increment(value);
    }
    record->link = scope;
    record->datap = value;
    for (int64_t i = 0; i < holders; ++i) {
        Scope* s = oldscope;
        DataElement* v = oldvalue;
        release(s);
        release(v);
    }
}

void clearcache(DataElement* record, int64_t holders) { setcache(record, nullptr, nullptr, holders); }

// How many holders share the records the level runs (see setcache).
int64_t recordholders(const Level& L) {
    if (!L.header) return 1;
    const int64_t n = blockcount(L.header);
    return n > 0 ? n : 1;
}

// The value block of a VARIABLE or ADDRESS record's name, or null when the
// name has none. An ADDRESS name that is not found is entered.
DataElement* resolve(Level& L, DataElement* record, bool address) {
    const uint16_t code = record->scope;
    if (code != op::SAIG && code != op::SAIL && code != op::SLIL) {
        // Bound by the translator. A symbol forgotten since leaves the record
        // a value block without value: the name is bound again, when it
        // stands in the base table now.
        DataElement* bound = static_cast<DataElement*>(record->datap);
        if ((bound && bound->flags != 0) || !L.scope || !record->name) return bound;
        HashTable* base = L.scope->base ? L.scope->base->table : L.scope->table;
        HashEntry* entry = base ? checkhashof(base, record->name) : nullptr;
        if (!entry && address && base) {
            entry = enterin(base, record->name);
        }
        if (entry && entry->value && entry->value != bound) {
            setcache(record, L.scope, entry->value, recordholders(L));
            return entry->value;
        }
        return bound;
    }
    Scope* cached = static_cast<Scope*>(record->link);
    if (cached && record->datap && L.scope && cached->table == L.scope->table &&
        static_cast<DataElement*>(record->datap)->flags != 0)
        return static_cast<DataElement*>(record->datap);
    if (!L.scope || !record->name) return nullptr;
    if (HashEntry* entry = checkmeaning(L.scope, record->name)) {
        setcache(record, L.scope, entry->value, recordholders(L));
        return entry->value;
    }
    if (!address) {
        clearcache(record, recordholders(L));
        return nullptr;
    }
    // An address of a name not found enters it: the base table for SAIG, the
    // innermost table otherwise.
    HashTable* table = code == op::SAIG && L.scope->base ? L.scope->base->table : L.scope->table;
    if (!table) return nullptr;
    HashEntry* entry = hashtabof(table, record->name);
    if (!entry || !entry->value) return nullptr;
    setcache(record, L.scope, entry->value, recordholders(L));
    return entry->value;
}

// Frame slot k of a LOCAL record, or null when k lies outside the frame.
DataElement* frameslot(Level& L, DataElement* record) {
    if (!record->data) return nullptr;
    const int64_t k = record->data[0].value.i[0];
    if (k < 0 || k > L.sp - L.framebase) return nullptr;
    return L.framebase + k;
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
    // NIHIL, codes 261 and above, and what is not built yet have no handler.
    const Handler handler = handlerof(c);
    if (!handler) return refuse(L, 993, record);
    return handler(L, record);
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

}  // namespace

void reportonly(int code, DataElement* record) {
    try {
        exception(code, nullptr, code < -999 ? nullptr : record);
    } catch (const Unwind&) {
    }
}

namespace {

// The one rule that keeps split jobs out of the way of everything else: a job
// may be outstanding across a record only when the record pushes plain data
// or is an instruction that overlaps jobs (a scalar function, whose pre-check
// collects a job filling one of its arguments). Every other record (calls,
// locals, variables, labels, addresses, every other instruction, whatever its
// family and route) has the job collected before it runs, and the drivers it
// calls collect their own jobs before they return. Levels collect before they
// end, however they end (see machine below).
bool overlaps(const DataElement* record) {
    return record->rank >= 0 || (record->rank == RK_OPERATOR && overlapping(record->opcode));
}

// Sets joboutlives for one record and gives the caller's value back after it.
struct OutlivingJobs {
    bool saved;
    explicit OutlivingJobs(bool allowed) : saved(joboutlives) { joboutlives = allowed; }
    ~OutlivingJobs() { joboutlives = saved; }
};

// Collects an outstanding job where a level is left by an unwinding error:
// its error, if any, is reported here once.
void collectquietly() {
    if (jobpending()) {
        DataElement* record = to_coprocessors.instruction;
        if (int e = collect_coprocessors()) reportonly(e, record);
    }
}

// Runs one record by its kind.
Outcome runrecord(Level& L, DataElement* record) {
    switch (record->rank) {
        case RK_OPERATOR:
            return operatorrecord(L, record);
        case RK_FUNCTION: {
            Outcome o = pushcopy(L, record, record);
            if (o != Outcome::next || !(record->flags & ISOPERATOR)) return o;
            return callfunction(L, record);
        }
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
                Outcome o = pushcopy(L, record, value);
                if (o != Outcome::next) return o;
                L.sp->flags = headerflags;
                if (headerflags & ISOPERATOR) return callfunction(L, record);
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

}  // namespace

// Executes one record by its kind (each record of runlevel's loop, and the
// guarded instruction of a condition modifier); an outstanding split job is
// collected first unless the record may overlap it.
Outcome executerecord(Level& L, DataElement* record) {
    // With one processor no job is ever outstanding (PARALLEL, which changes
    // the count, collects before it runs) and no driver splits.
    if (processors <= 1) return runrecord(L, record);
    const bool overlap = overlaps(record);
    if (!overlap) wait_for_coprocessors(L.sp, 0);
    OutlivingJobs outliving(overlap);
    return runrecord(L, record);
}

namespace {

// Collects an outstanding job before the level-0 run hands its stack back:
// nothing a coprocessor still reads may be moved or released after it. The
// job's error, if any, is reported here once.
// An interrupted job's slices stop at their next poll; once it is collected,
// operations run to their end again.
void settle() {
    collectquietly();
    settleinterrupt();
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
    else collectquietly();
    if (PrintOut) {
        PrintOut = 0;
        return L.sp;
    }
    if (L.level == 0 && !endprocess && A_Problem == 1 && L.sp >= L.argumentbase) discardtop(L);
    return L.sp;
}

DataElement* endoflevel(Level& L) {
    // Whoever runs the level moves or reads what it leaves on the stack.
    wait_for_coprocessors(L.sp, 0);
    if (L.level > 0) {
        // The clock is read only when something reports times.
        if (opstime || timing) {
            tval = wallclock();
            duration = tval - L.began;
            nestedtime += duration;
        }
        return L.sp;
    }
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
        watch(L, record);
        operators += 1;
        switch (executerecord(L, record)) {
            case Outcome::next: break;
            case Outcome::leave: return leavelevel(L);
            case Outcome::end: return endoflevel(L);  // ENDPROCESS at a nested level
            case Outcome::ret: return endoflevel(L);
            case Outcome::jump:
                if (opstime) tval = wallclock();
                continue;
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

// What the level-0 recovery point does with the unwinding error u that it
// is handling: an Inspect line's interrupt (or the end of its input) ends the
// stepped sentence too, rethrown; anything else is recovered from.
DataElement* unwound(Level& L, const Unwind& u, bool inspectline) {
    if (inspectline && endsstepped(u.code)) {
        collectquietly();
        unwindsp = L.sp;
        throw;
    }
    return recover(L);
}

}  // namespace

DataElement* machine(DataElement* programme, Scope* scope, DataElement* framebase,
                     DataElement* argumentbase, DataElement* sp, DataElement* quads, int level,
                     int processor) {
    Level L{programme, scope, framebase, argumentbase, sp, quads, level, processor};
    L.programme = programme;
    L.startscope = scope;
    L.header = nextheader;
    nextheader = nullptr;
    // Scopes that CONTEXT pushed in this level are given back when it ends:
    // a new table is emptied with its link, the base table never.
    struct Scopes {
        Level& L;
        ~Scopes() {
            while (L.scope && L.scope != L.startscope) {
                Scope* s = L.scope;
                if (s->base && s->table == s->base->table) {
                    L.scope = s->outer;
                    release(s);
                    continue;
                }
                while ((L.scope = popsymtabs(s)) == s) {
                }
            }
        }
    } scopes{L};
    if (opstime || timing) tval = wallclock();
    if (level > 0) {
        if (opstime || timing) L.began = wallclock();
        try {
            return runlevel(L);
        } catch (...) {
            // The caller takes the stack as this level left it, with no job
            // still filling an entry of it.
            collectquietly();
            unwindsp = L.sp;
            throw;
        }
    }
    if (timing || performance || processor_performance) prevtime = wallclock();
    // A line typed at an Inspect prompt runs at level 0 as well.
    const bool inspectline = inspecting > 0;
    // The level-0 recovery point: every unwinding error of the sentence ends here.
    // A fault signal raised while the sentence runs unwinds here as well.
    try {
        try {
            DataElement* result = nullptr;
            faultguarded([&] { result = runlevel(L); });
            return result;
        } catch (const Unwind& u) {
            return unwound(L, u, inspectline);
        } catch (const std::bad_alloc&) {
            // operator new found no room: reported and unwound as a counted
            // block's failure is (the interrupt, when one ended its wait for
            // storage being given back).
            deferreport = 0;
            try {
                exceptionjump(27);
            } catch (const Unwind& u) {
                return unwound(L, u, inspectline);
            }
        } catch (const std::exception&) {
            exception(991);
            return recover(L);
        }
    } catch (const std::bad_alloc&) {
        // The recovery itself found no room (a report of a job's error, the
        // printer): the sentence ends with the stack as the recovery left it.
        exception(27);
        deferreport = 0;
        settleinterrupt();
        PrintOut = 0;
        return L.sp;
    }
}
