// The function family: calls of user functions and their frames, leaving a
// function (FUNCTIONEND, RETURN, YIELD), YIELDTO, DIP, DEEP and OPERATOR, and
// the words that steer a level: CHECK, IF, JUMP, LOOP and REPEAT.
#include "dispatch.h"

#include <pthread.h>
#include <csetjmp>
#include <csignal>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cmath>
#include <cstring>

#include "../runtime/exception.h"
#include "../runtime/numbers.h"
#include "../runtime/refderef.h"
#include "../translator/symtab.h"
#include "../parallel/coprocessor.h"
#include "eachmask.h"
#include "machine.h"

thread_local DataElement* unwindsp = nullptr;
thread_local DataElement* nextheader = nullptr;

namespace {

// The native stack left below which no further level is started: the
// deepest level must still have room for a translation, a printer walk and
// the handlers it calls.
constexpr size_t STACKMARGIN = size_t(1) << 20;

// The main thread's floor once its stack is reserved (reservemainstack).
const char* mainfloor = nullptr;

// The lowest address this thread's levels may reach, or null when unknown.
const char* stackfloor() {
    thread_local const char* floor = [] {
        if (mainfloor && thisprocessor == 0) return mainfloor;
        pthread_attr_t a;
        if (pthread_getattr_np(pthread_self(), &a) != 0) return static_cast<const char*>(nullptr);
        void* low = nullptr;
        size_t size = 0;
        const int r = pthread_attr_getstack(&a, &low, &size);
        pthread_attr_destroy(&a);
        if (r != 0 || !low) return static_cast<const char*>(nullptr);
        const size_t margin = size / 4 < STACKMARGIN ? size / 4 : STACKMARGIN;
        return static_cast<const char*>(low) + margin;
    }();
    return floor;
}

// The probe of reservemainstack: a fault there comes back to the probe.
sigjmp_buf probejump;
void probefault(int) { siglongjmp(probejump, 1); }

// The most of the main thread's stack taken in advance.
constexpr size_t MAINSTACK = size_t(256) << 20;

}  // namespace

// The main thread's stack grows only when a deeper call first reaches a page,
// and it can not grow once the address space is spent (a limit on virtual
// memory, a heap that took the rest): the call would die by SIGSEGV with
// no report. The stack is therefore made to reach its depth now, while the
// room is there: a read at its lowest page extends the mapping (the pages
// are not filled). A probe that faults is tried again at half the depth.
// Levels then stop at the reserved depth (error 806). The alternate stack
// lets the fault handler run should the stack overflow all the same.
void reservemainstack() {
    pthread_attr_t a;
    if (pthread_getattr_np(pthread_self(), &a) != 0) return;
    void* low = nullptr;
    size_t size = 0;
    const int r = pthread_attr_getstack(&a, &low, &size);
    pthread_attr_destroy(&a);
    if (r != 0 || !low) return;
    char* const top = static_cast<char*>(low) + size;
    const size_t page = size_t(sysconf(_SC_PAGESIZE) > 0 ? sysconf(_SC_PAGESIZE) : 4096);

    // The alternate stack is a mapping of its own: a thread that ends gives
    // it back (the sanitizers unmap it), which a static buffer would not allow.
    constexpr size_t ALTERNATE = size_t(1) << 16;
    void* alternate = mmap(nullptr, ALTERNATE, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (alternate != MAP_FAILED) {
        stack_t alt;
        std::memset(&alt, 0, sizeof alt);
        alt.ss_sp = alternate;
        alt.ss_size = ALTERNATE;
        sigaltstack(&alt, nullptr);
    }
    // A thread's stack is mapped whole when the thread is made: only the
    // process's first thread has one that grows.
    if (getpid() != static_cast<pid_t>(syscall(SYS_gettid))) return;

    struct sigaction probe, oldsegv, oldbus;
    std::memset(&probe, 0, sizeof probe);
    probe.sa_handler = probefault;
    sigemptyset(&probe.sa_mask);
    probe.sa_flags = SA_ONSTACK;
    sigaction(SIGSEGV, &probe, &oldsegv);
    sigaction(SIGBUS, &probe, &oldbus);
    volatile size_t want = size < MAINSTACK ? size : MAINSTACK;
    bool reached = false;
    while (want >= 4 * STACKMARGIN) {
        if (sigsetjmp(probejump, 1) == 0) {
            const volatile char* deepest = top - want + page;
            (void)*deepest;
            reached = true;
            break;
        }
        want = want / 2;
    }
    sigaction(SIGSEGV, &oldsegv, nullptr);
    sigaction(SIGBUS, &oldbus, nullptr);
    if (reached) mainfloor = top - want + STACKMARGIN;
}

namespace {

bool isfunction(const DataElement* e) { return e->rank == RK_FUNCTION && e->body; }

DataElement* bodyof(const DataElement* f) { return static_cast<DataElement*>(f->body); }

// The FUNCTIONEND record of a body (the last record before its END), or null.
DataElement* functionend(DataElement* body) {
    DataElement* r = body + 1;
    while (r->flags != 0) ++r;
    --r;
    if (r <= body || r->rank != RK_OPERATOR || r->opcode != op::FUNCTIONEND) return nullptr;
    return r;
}

// A CHECK or IF draw: 1 with probability t.
int draw(double t) {
    if (std::isnan(t)) return 0;
    double z;
    do {
        z = double(PRNGS(&prngs_seed)) / 2147483647.0;
    } while (z == t);
    return z < t ? 1 : 0;
}

// Gives the function value e a private copy of its body (the shared one's
// hold is given back). Returns the new body.
DataElement* privatebody(DataElement* e) {
    DataElement* copy = copyfun(e);
    DataElement old = *e;
    DataElement now = *e;
    now.body = copy;
    increment(now.name);
    increment(now.link);
    *e = now;
    dereferencepoint(&old);
    return copy;
}

// Runs the body of function f at level + 1 on the frame given, in the call
// scope (the function's own table pushed on the current scope).
bool runbody(Level& L, DataElement* record, const DataElement& f, DataElement* framebase,
             DataElement* argumentbase) {
    DataElement* body = bodyof(&f);
    // The call scope: the function's own table searched first, then the
    // caller's chain. Ways to get it, cheapest first: one more push of the
    // caller's link when it already has that table; the function's own link
    // when it stands on the caller's; else a new link over the caller's, given
    // back without emptying the table, which belongs to the function.
    Scope* const caller = L.scope;
    Scope* callscope = caller;
    enum { none, counted, reused, linked } how = none;
    if (DataElement* end = functionend(body)) {
        Scope* own = static_cast<Scope*>(end->link);
        if (own && own->table && caller) {
            if (caller->table == own->table) {
                if (caller->pushes >= 0) how = counted;
                callscope = pushtable(caller, own->table);
            } else if (own->outer == caller && own->pushes >= 0) {
                how = reused;
                callscope = pushsymtabs(caller, own);
            } else {
                how = linked;
                callscope = pushtable(caller, own->table);
            }
        }
    }
    struct Pop {
        Scope* callscope;
        int how;
        ~Pop() {
            if (how == counted || how == reused) popsymtabs(callscope);
            else if (how == linked) release(callscope);
        }
    } pop{callscope, how};
    nextheader = body;
    return runnested(L, record, body + 1, callscope, framebase, argumentbase);
}

}  // namespace

bool runnested(Level& L, DataElement* record, DataElement* programme, Scope* scope,
               DataElement* framebase, DataElement* argumentbase) {
    const char here = 0;
    const char* floor = stackfloor();
    if (L.level + 1 > MAXLEVELS || (floor && &here < floor)) {
        nextheader = nullptr;
        exception(806, &L.sp, record);
        return false;
    }
    try {
        L.sp = machine(programme, scope, framebase, argumentbase, L.sp, L.quads, L.level + 1, L.processor);
    } catch (...) {
        L.sp = unwindsp;
        throw;
    }
    return true;
}

Outcome callfunction(Level& L, DataElement* record) {
    // The call holds the function's reference until it is over.
    struct Held {
        DataElement f;
        ~Held() { dereferencepoint(&f); }
    } held{*L.sp};
    --L.sp;
    return callheld(L, record, held.f);
}

Outcome callheld(Level& L, DataElement* record, const DataElement& f) {
    if (!isfunction(&f)) return refuse(L, 995, record);
    const int arguments = f.arguments;
    if (arguments < 0) {
        // NEADIC: the body works in the caller's frame.
        if (!runbody(L, record, f, L.framebase, L.argumentbase)) return Outcome::leave;
        return Outcome::next;
    }
    if (entries(L) < arguments) return refuse(L, 800, record);
    const int locals = f.locals;
    DataElement* framebase = L.sp - arguments + 1;
    if (locals > 0) {
        if (L.sp + locals > stacktop) return refuse(L, 806, record);
        std::memmove(static_cast<void*>(framebase + locals), framebase, size_t(arguments) * sizeof(DataElement));
        for (int i = 0; i < locals; ++i) {
            std::memset(static_cast<void*>(framebase + i), 0, sizeof(DataElement));
            framebase[i].rank = RK_VARIABLE;
        }
        L.sp += locals;
    }
    DataElement* argumentbase = framebase + locals;
    // The local slots go however the body ends (a return, an error that
    // leaves it, an unwind): the results move down over them.
    struct Frame {
        Level& L;
        DataElement* framebase;
        DataElement* argumentbase;
        ~Frame() {
            if (argumentbase == framebase) return;
            DataElement* top = L.sp;
            if (top < argumentbase - 1) {
                for (DataElement* p = framebase; p <= top; ++p) dereferencepoint(p);
                L.sp = framebase - 1;
                return;
            }
            for (DataElement* p = framebase; p < argumentbase; ++p) dereferencepoint(p);
            const long results = top - argumentbase + 1;
            if (results > 0)
                std::memmove(static_cast<void*>(framebase), argumentbase, size_t(results) * sizeof(DataElement));
            L.sp = framebase + results - 1;
        }
    } frame{L, framebase, argumentbase};
    if (!runbody(L, record, f, framebase, argumentbase)) return Outcome::leave;
    return Outcome::next;
}

namespace {

// FUNCTIONEND and RETURN: the function is left.
Outcome leavefunction(Level&, DataElement*) { return Outcome::ret; }

// YIELD: the function value on top gets a private body that keeps where the
// level stood; then the function is left.
Outcome yield(Level& L, DataElement* record) {
    if (entries(L) < 1) return refuse(L, 800, record);
    if (!isfunction(L.sp)) return refuse(L, 950, record);
    DataElement* body = privatebody(L.sp);
    struct Head {
        int32_t tag;
        DataElement* framebase;
        DataElement* record;
        uint32_t index;
        uint32_t top;
        int32_t locals;
        int32_t localsagain;
    };
    static_assert(sizeof(Head) == sizeof(DataElement), "a continuation header is one record long");
    const long n = L.sp - L.framebase + 1;
    const size_t kept = n > 0 ? size_t(n) : 0;
    auto* k = static_cast<Head*>(newblock(sizeof(Head) + kept * sizeof(DataElement)));
    k->tag = op::YIELD;
    k->framebase = L.framebase;
    // The stored record and its place (a guarded YIELD runs from a copy).
    k->record = L.pc;
    k->index = uint32_t(L.pc - L.programme);
    k->top = uint32_t(n - 1);
    k->locals = int32_t(L.argumentbase - L.framebase);
    k->localsagain = k->locals;
    if (kept) std::memcpy(static_cast<void*>(k + 1), L.framebase, kept * sizeof(DataElement));
    void* old = body[0].link;
    body[0].link = k;
    release(old);
    return Outcome::ret;
}

Outcome yieldto(Level& L, DataElement* record) {
    if (!isfunction(L.sp)) return refuse(L, 950, record);
    return callfunction(L, record);
}

// DIP and DEEP: the function on top is called on what lies under the entry
// below it; that entry comes back on top afterwards.
Outcome dip(Level& L, DataElement* record) {
    DataElement x = L.sp[-1];
    L.sp[-1] = L.sp[0];
    --L.sp;
    if (!isfunction(L.sp)) {
        dereferencepoint(&x);
        return refuse(L, 995, record);
    }
    // x comes back on top however the call ends; with no room it is dropped.
    auto putback = [&L, &x]() {
        if (L.sp >= stacktop) {
            dereferencepoint(&x);
            return false;
        }
        *++L.sp = x;
        return true;
    };
    Outcome o;
    try {
        o = callfunction(L, record);
    } catch (...) {
        putback();
        throw;
    }
    if (!putback() && o == Outcome::next) return refuse(L, 806, record);
    return o;
}

// OPERATOR: a function value runs from now on as soon as it is reached.
Outcome operatorword(Level& L, DataElement*) {
    if (!isfunction(L.sp)) return Outcome::next;
    DataElement* body = bodyof(L.sp);
    if (!soleholder(body)) body = privatebody(L.sp);
    body[0].flags |= ISOPERATOR;
    L.sp->flags = body[0].flags;
    return Outcome::next;
}

// CHECK: the level's CHECK state from the top entry.
Outcome check(Level& L, DataElement* record) {
    DataElement* top = L.sp;
    if (top->rank < 0 || !(top->flags & (ISSCALAR | ISONEELEMENT)) || !top->data || top->count < 1)
        return refuse(L, 803, record);
    const Cell* c = top->data;
    double t;
    switch (c->kind) {
        case KINTEGER:
            L.check = c->value.i[0] > 0 ? 1 : 0;
            popentry(L);
            return Outcome::next;
        case KREAL: t = c->value.d[0] < 0 ? 0 : c->value.d[0] > 1 ? 1 : c->value.d[0]; break;
        case KCOMPLEX: t = 1 - contradict_c(c); break;
        case KQUATERNION: t = 1 - contradict_q(c); break;
        case KOCTONION: t = 1 - contradict_o(c); break;
        default: return refuse(L, 804, record);
    }
    if (!std::isnan(t)) {
        // A function that decides by chance is not memoised.
        if (L.header) L.header->flags |= ISPROBABLE;
    }
    L.check = draw(t);
    popentry(L);
    return Outcome::next;
}

// IF: keeps the value on top, or empties it, by the condition under it.
Outcome ifword(Level& L, DataElement* record) {
    std::swap(L.sp[0], L.sp[-1]);
    const DataElement* c = L.sp;
    if (c->rank < 0 || !(c->flags & (ISSCALAR | ISONEELEMENT)) || !c->data || c->count < 1)
        return refuse(L, 801, record);
    const Cell* cell = c->data;
    bool yes;
    if ((c->flags & HASINTEGER) && cell->kind == KINTEGER) {
        yes = cell->value.i[0] >= 1;
    } else if (cell->kind == KREAL) {
        const double v = cell->value.d[0];
        yes = v >= 1 ? true : v <= 0 ? false : draw(v) == 1;
    } else {
        return refuse(L, 802, record);
    }
    popentry(L);
    if (yes) return Outcome::next;
    DataElement empty;
    emptyvector(&empty, 0, 1);
    dereferencepoint(L.sp);
    *L.sp = empty;
    return Outcome::next;
}

// The number of records of the level's programme before its END record.
long programmelength(const Level& L) {
    long n = 0;
    for (const DataElement* r = L.programme; r->flags != 0; ++r) ++n;
    return n;
}

// JUMP: go on at record n of the running programme (1 is the first); 0
// leaves the function; an empty vector does nothing.
Outcome jump(Level& L, DataElement* record) {
    DataElement* top = L.sp;
    if ((top->flags & ISEMPTY) && (top->flags & ISVECTOR) && top->rank >= 0) {
        popentry(L);
        return Outcome::next;
    }
    if (top->rank < 0 || !top->data || top->count < 1 || top->data[0].kind != KINTEGER ||
        top->data[0].value.i[0] < 0)
        return refuse(L, 138, record);
    const int64_t n = top->data[0].value.i[0];
    if (n == 0) {
        popentry(L);
        return Outcome::ret;
    }
    // The END record is the last place a jump may reach.
    if (!L.programme || n > programmelength(L) + 1) return refuse(L, 138, record);
    popentry(L);
    L.pc = L.programme + (n - 1);
    return Outcome::jump;
}

// LOOP and REPEAT: the function on top runs count times.
Outcome loop(Level& L, DataElement* record) {
    const bool repeat = record->operand == op::DISCARD;
    if (!isfunction(L.sp)) return refuse(L, 976, record);
    const DataElement* n = L.sp - 1;
    if (n->rank != 0 || !n->data || n->data[0].kind != KINTEGER || n->data[0].value.i[0] < 0)
        return refuse(L, 977, record);
    const int64_t count = n->data[0].value.i[0];
    struct Held {
        DataElement f;
        ~Held() { dereferencepoint(&f); }
    } held{*L.sp};
    --L.sp;
    popentry(L);
    DataElement* const base = L.sp;
    if (count == 0) return Outcome::next;
    const DataElement& f = held.f;
    if (f.locals > 0) return refuse(L, 988, record);
    const int arguments = f.arguments;
    if (!repeat && arguments < 0) return refuse(L, 979, record);
    // The pass counter: one cell block that the loop keeps and rewrites
    // while no one else holds it.
    struct Counter {
        Cell* cell = nullptr;
        ~Counter() { release(cell); }
    } counter;
    for (int64_t p = 1; p <= count; ++p) {
        if (repeat) {
            if (arguments >= 1 && entries(L) < arguments - 1) return refuse(L, 800, record);
            if (!runbody(L, record, f, L.framebase, L.argumentbase)) return Outcome::leave;
            continue;
        }
        DataElement* frame;
        if (arguments >= 1) {
            if (entries(L) < arguments - 1) return refuse(L, 800, record);
            if (L.sp >= stacktop) return refuse(L, 806, record);
            if (!soleholder(counter.cell)) {
                release(counter.cell);
                counter.cell = newcells(1);
            }
            setinteger(counter.cell, p);
            increment(counter.cell);
            scalararound(L.sp + 1, counter.cell);
            ++L.sp;
            frame = L.sp - arguments;
        } else {
            frame = L.sp;
        }
        // The level never reaches below its own part of the stack.
        if (frame < L.argumentbase) frame = L.argumentbase;
        if (!runbody(L, record, f, frame, frame)) return Outcome::leave;
        // A pass that left too many entries gives back those above the
        // loop's base; one that took too many has consumed the entries
        // under the base, which are gone: the stack stays where it ended.
        if (L.sp != base) {
            while (L.sp > base) popentry(L);
            return refuse(L, 978, record);
        }
    }
    operations += double(count);
    return Outcome::next;
}

constexpr Route routes[] = {
    {op::FUNCTIONEND, leavefunction},
    {op::RETURN, leavefunction},
    {op::YIELD, yield},
    {op::YIELDTO, yieldto},
    {op::DIP, dip},
    {op::DEEP, dip},
    {op::OPERATOR, operatorword},
    {op::CHECK, check},
    {op::IF, ifword},
    {op::JUMP, jump},
    {op::LOOP, loop},
    {op::EACH, eachword},
    {op::MASK, maskword},
};

}  // namespace

const Family functionfamily = family("functions", routes);
