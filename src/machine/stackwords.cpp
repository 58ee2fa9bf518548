// The stack family: the stack, parallelism and generator words (CLEAR,
// DISCARD, RIGHT, SWAP, MARK, COLLECT, COUNTSTACK, COUNTTOMARK, CLEARTOMARK,
// DUPLICATE, PARALLEL, SERIAL, NOOP, WAIT, SLEEP, SEED, RANDOMISE, ENDPROCESS).
#include "dispatch.h"

#include <time.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "../runtime/exception.h"
#include "../runtime/numbers.h"
#include "../runtime/refderef.h"
#include "../parallel/coprocessor.h"
#include "machine.h"
#include "tracing.h"

namespace {

// True for a mark: an OPERATOR entry whose instruction is MARK.
bool ismark(const DataElement* e) { return e->rank == RK_OPERATOR && e->opcode == op::MARK; }

// The record being run and its level, as every word here sees them.
struct Words {
    DataElement* record;
    Level& L;

    DataElement*& sp() const { return L.sp; }
    int entries() const { return ::entries(L); }
    Outcome refuse(int code) const { return ::refuse(L, code, record); }
    // Releases and pops the top entry.
    void pop() const {
        dereferencepoint(sp());
        --sp();
    }
    bool full() const { return sp() >= stacktop; }
};

// A scalar or one-element value whose one cell is an integer.
bool integerelement(const DataElement* e) {
    return e->rank >= 0 && (e->flags & (ISSCALAR | ISONEELEMENT)) && (e->flags & HASINTEGER) && e->data &&
           e->count >= 1 && e->data[0].kind == KINTEGER;
}

// Pushes an integer scalar (806 when the stack is full).
Outcome pushinteger(const Words& w, int64_t value) {
    if (w.full()) return w.refuse(806);
    Cell* cell = newcells(1);
    setinteger(cell, value);
    DataElement* e = w.sp() + 1;
    std::memset(e, 0, sizeof *e);
    e->rank = 0;
    e->flags = ISSCALAR | HASINTEGER;
    e->count = 1;
    e->data = cell;
    w.sp() = e;
    return Outcome::next;
}

// The nearest mark at or below the top within the level, or null.
DataElement* nearestmark(const Words& w) {
    for (DataElement* p = w.sp(); p >= w.L.argumentbase; --p)
        if (ismark(p)) return p;
    return nullptr;
}

// Makes one vector of the entries first..last (two or more) in the place of
// first. Everything that can fail is done before the stack changes.
Outcome collectvector(const Words& w, DataElement* first, DataElement* last) {
    const uint32_t k = uint32_t(last - first + 1);
    for (DataElement* e = first; e <= last; ++e) {
        // Records (marks, functions, addresses) are not elements of a vector.
        if (e->rank < 0) return w.refuse(994);
        if (e->rank == 0 && (!e->data || e->count < 1)) return w.refuse(994);
    }
    const int64_t length = k;
    Cell* shape = makeshape(1, &length);
    Cell* cells = nullptr;
    std::vector<DataElement*> holders;
    try {
        cells = newcells(k);
        for (DataElement* e = first; e <= last; ++e)
            if (e->rank > 0) holders.push_back(newsubarray());
    } catch (...) {
        for (DataElement* h : holders) freeblock(h);
        if (cells) freeblock(cells);
        freeblock(shape);
        throw;
    }
    uint32_t kinds = 0;
    int16_t depth = 0;
    size_t next = 0;
    for (uint32_t i = 0; i < k; ++i) {
        DataElement* e = first + i;
        Cell& c = cells[i];
        if (e->rank > 0) {
            // The entry itself becomes the nested value; its references move with it.
            DataElement* holder = holders[next++];
            *holder = *e;
            c.kind = KSUBARRAY;
            c.representation = NUMBER;
            c.marks = 0;
            c.name = nullptr;
            c.value.p[0] = holder;
            c.value.p[1] = nullptr;
            c.value.p[2] = nullptr;
            kinds |= STRUCTURED | (e->flags & KINDFLAGS & ~HASFILE);
            if (e->depth > depth) depth = e->depth;
        } else {
            // A scalar gives its one cell, which keeps the blocks behind it.
            c = e->data[0];
            switch (c.kind) {
                case KSUBARRAY:
                case KOCTONION:
                case KFILE:
                    referencedataelems(&c, 1);  // counted for the vector, as its cells are
                    break;
                case KQUATERNION:
                    c.marks &= uint16_t(~NAMED);  // its name word is the real part
                    break;
                default:
                    // A counted name belongs to the scalar's holders, not to a vector's cells;
                    // a permanent one (named constants, system variables) stays.
                    if ((c.marks & NAMED) && !(c.name && blockheader(c.name)->refcount < 0)) {
                        c.marks &= uint16_t(~NAMED);
                        c.name = nullptr;
                    }
                    break;
            }
            kinds |= kindflag(c.kind);
            dereferencepoint(e);
        }
    }
    DataElement v;
    std::memset(&v, 0, sizeof v);
    v.rank = 1;
    const uint32_t counted = kinds & KINDFLAGS;
    v.flags = ISVECTOR | counted;
    if (__builtin_popcount(counted) > 1) v.flags |= COMPLEXED;
    v.shape = shape;
    v.depth = int16_t(depth + 1);
    v.count = k;
    v.first = 0;
    v.last = int32_t(k - 1);
    v.data = cells;
    *first = v;
    w.sp() = first;
    return Outcome::next;
}

Outcome collect(const Words& w) {
    if (DataElement* mark = nearestmark(w)) {
        const long k = w.sp() - mark;
        if (k == 0) {
            DataElement empty;
            makeemptyvector(&empty);
            dereferencepoint(mark);
            *mark = empty;
            return Outcome::next;
        }
        if (k == 1) {
            DataElement above = mark[1];
            dereferencepoint(mark);
            *mark = above;
            w.sp() = mark;
            return Outcome::next;
        }
        DataElement saved = *mark;
        Outcome o = collectvector(w, mark + 1, w.sp());
        if (o != Outcome::next) return o;
        // The vector stands where the first collected entry was: move it into
        // the mark's place and give up the mark.
        dereferencepoint(&saved);
        *mark = mark[1];
        w.sp() = mark;
        return Outcome::next;
    }
    if (w.record->operand == op::MARK) return w.refuse(201);  // COLLECTFROMMARK
    if (w.entries() >= 2) return collectvector(w, w.L.argumentbase, w.sp());
    return Outcome::next;
}

// Sleeps the given time; a user interrupt ends the sleep early.
void pause(double seconds) {
    if (!(seconds > 0)) return;
    if (seconds > 1e12) seconds = 1e12;
    struct timespec left;
    left.tv_sec = time_t(seconds);
    left.tv_nsec = long((seconds - double(left.tv_sec)) * 1e6) * 1000;
    while (!interrupt_pending && nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

Outcome sleepword(const Words& w) {
    DataElement* top = w.sp();
    if (top->rank < 0 || !(top->flags & (ISSCALAR | ISONEELEMENT)) || !top->data || top->count < 1)
        return Outcome::next;
    const Cell& c = top->data[0];
    double seconds;
    if (c.kind == KINTEGER) seconds = double(c.value.i[0]);
    else if (c.kind == KREAL) seconds = c.value.d[0];
    else return Outcome::next;
    if (seconds < 0) return w.refuse(949);
    if (c.kind == KREAL && std::isnan(seconds)) seconds = 0;
    pause(seconds);
    // An interrupt ends the sleep at once, as it ends any instruction: the
    // argument stays, and the recovery discards it as the top.
    pollinterrupt();
    w.pop();
    return Outcome::next;
}

Outcome parallel(const Words& w) {
    DataElement* top = w.sp();
    if (!integerelement(top)) return w.refuse(202);
    int32_t n = int32_t(uint32_t(uint64_t(top->data[0].value.i[0])));
    if (n < 1) n = 1;
    if (n > cpus) {
        std::fprintf(stderr, "WARNING: 204 - requested more than started processors (%ld):", long(cpus));
        exception(204, &w.L.sp, w.record);
        n = cpus;
    }
    processors = n;
    w.pop();
    return Outcome::next;
}

Outcome serial(const Words& w) {
    DataElement* top = w.sp();
    if (!integerelement(top)) return w.refuse(203);
    const int64_t n = int64_t(uint32_t(uint64_t(top->data[0].value.i[0])));
    MIN_PARALLEL = n > processors ? n : processors;
    w.pop();
    return Outcome::next;
}

Outcome seed(const Words& w) {
    DataElement* top = w.sp();
    const bool number = top->rank >= 0 && (top->flags & (ISSCALAR | ISONEELEMENT)) &&
                        (top->flags & (HASINTEGER | HASREAL)) && top->data && top->count >= 1 &&
                        (top->data[0].kind == KINTEGER || top->data[0].kind == KREAL);
    if (!number) return w.refuse(850);
    SEED_PRNGS(uint32_t(w.L.processor), &prngs_seed, int64_t(seedof(top)));
    if (processors >= 2) {
        wait_for_coprocessors();
        to_coprocessors.instruction = w.record;
        to_coprocessors.element = top;
        postjob();
        wait_for_coprocessors();
    }
    w.pop();
    return Outcome::next;
}

Outcome randomise(const Words& w) {
    if (processors >= 2) {
        wait_for_coprocessors();
        to_coprocessors.instruction = w.record;
        to_coprocessors.element = w.entries() > 0 ? w.sp() : nullptr;
        postjob();
    }
    SEED_PRNGS(uint32_t(w.L.processor), &prngs_seed, -1);
    if (processors >= 2) wait_for_coprocessors();
    return Outcome::next;
}

Outcome endprocessword(const Words& w) {
    if (w.L.level > 0) return Outcome::end;
    // A line run from the Inspect prompt ends only that prompt.
    if (!inspecting) endcoprocessors(w.record);
    exception(999);
    // The report of 999 unwinds; should it return, end the run the same way.
    endprocess = 1;
    throw Unwind{-1, 999};
}

// The words whose whole work fits in a few lines.

Outcome clear(const Words& w) {
    while (w.entries() > 0) w.pop();
    return Outcome::next;
}

Outcome discard(const Words& w) {
    if (w.entries() > 0) w.pop();
    return Outcome::next;
}

Outcome right(const Words& w) {
    if (w.entries() >= 2) {
        DataElement* top = w.sp();
        dereferencepoint(top - 1);
        top[-1] = *top;
        --w.sp();
    }
    return Outcome::next;
}

Outcome swap(const Words& w) {
    if (w.entries() >= 2) {
        DataElement t = w.sp()[0];
        w.sp()[0] = w.sp()[-1];
        w.sp()[-1] = t;
    }
    return Outcome::next;
}

// Pushes a shared copy of e (806 when the stack is full).
Outcome pushshared(const Words& w, const DataElement* e) {
    if (w.full()) return w.refuse(806);
    DataElement* slot = w.sp() + 1;
    *slot = *e;
    referencepoint(slot);
    w.sp() = slot;
    return Outcome::next;
}

Outcome duplicate(const Words& w) { return pushshared(w, w.sp()); }

Outcome mark(const Words& w) { return pushshared(w, w.record); }

Outcome countstack(const Words& w) { return pushinteger(w, w.entries()); }

Outcome counttomark(const Words& w) {
    DataElement* mark = nearestmark(w);
    return pushinteger(w, mark ? w.sp() - mark : w.entries());
}

Outcome cleartomark(const Words& w) {
    while (w.entries() > 0 && !ismark(w.sp())) w.pop();
    return Outcome::next;
}

Outcome noop(const Words& w) {
    if (w.record->datap) operators -= 1;
    else operations += 1;
    return Outcome::next;
}

Outcome waitword(const Words&) {
    std::fputs("\nWaiting... press ENTER to continue: ", stderr);
    std::fflush(stderr);
    if (std::fgetc(stdin) == EOF && std::ferror(stdin) && interrupt_pending)
        std::clearerr(stdin);  // an interrupted read is no fault of the input
    return Outcome::next;
}

template <Outcome (*F)(const Words&)>
Outcome word(Level& L, DataElement* record) {
    return F(Words{record, L});
}

constexpr Route routes[] = {
    {op::CLEAR, word<clear>},
    {op::DISCARD, word<discard>},
    {op::RIGHT, word<right>},
    {op::SWAP, word<swap>},
    {op::DUPLICATE, word<duplicate>},
    {op::MARK, word<mark>},
    {op::COLLECT, word<collect>},
    {op::COUNTSTACK, word<countstack>},
    {op::COUNTTOMARK, word<counttomark>},
    {op::CLEARTOMARK, word<cleartomark>},
    {op::PARALLEL, word<parallel>},
    {op::SERIAL, word<serial>},
    {op::NOOP, word<noop>},
    {op::WAIT, word<waitword>},
    {op::SLEEP, word<sleepword>},
    {op::SEED, word<seed>},
    {op::RANDOMISE, word<randomise>},
    {op::ENDPROCESS, word<endprocessword>},
};

}  // namespace

const Family stackfamily = family("stack", routes);
