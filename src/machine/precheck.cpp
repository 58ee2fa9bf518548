// The pre-check words: what the loop checks, and which coprocessor jobs it
// collects, before an instruction's handler runs.
#include <array>
#include <initializer_list>

#include "../runtime/exception.h"
#include "../runtime/refderef.h"
#include "../parallel/coprocessor.h"
#include "dispatch.h"
#include "machine.h"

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

namespace {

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

}  // namespace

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
