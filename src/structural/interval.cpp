// INTERVAL: index vectors, numeric and character ranges, and lattices of
// complex, quaternion and octonion numbers; large fills are split over the
// coprocessors.
#include <cmath>
#include <cstring>

#include "../parallel/coprocessor.h"
#include "../parallel/counters.h"
#include "../runtime/exception.h"
#include "../runtime/numbers.h"
#include "../runtime/refderef.h"
#include "../scalar/cells.h"
#include "cellcopy.h"
#include "structural.h"

using namespace structural;

namespace {

constexpr double TWO63 = 9223372036854775808.0;

// What a fill needs: the kind of range, its start and step, and for a lattice
// the values of every axis component along its axis. The block is handed to
// the coprocessors with a split job and released by the join.
struct IntervalParameters {
    int32_t axes;       // 0: a one-axis range; 2 to 8: a lattice
    int32_t integer;    // a range of integers
    int64_t istart, istep;
    double dstart, dstep;
    uint64_t length[8];  // lattice axis counts
    double* values[8];   // lattice: component c along its axis, values[c][i]
};

// The values along the axes are formed by repeated addition of the step, so
// every processor sees the same numbers whatever slice it fills.
IntervalParameters* makeparameters(int axes, const uint64_t* length, const double* start,
                                   const double* step) {
    size_t total = 0;
    for (int c = 0; c < axes; c++) total += length[c];
    IntervalParameters* p = static_cast<IntervalParameters*>(
        newblock(sizeof(IntervalParameters) + total * sizeof(double)));
    std::memset(static_cast<void*>(p), 0, sizeof(IntervalParameters));
    p->axes = axes;
    double* v = reinterpret_cast<double*>(p + 1);
    for (int c = 0; c < axes; c++) {
        p->length[c] = length[c];
        p->values[c] = v;
        double x = start[c];
        for (uint64_t i = 0; i < length[c]; i++) {
            v[i] = x;
            x += step[c];
        }
        v += length[c];
    }
    return p;
}

}  // namespace

// The value of x after k repeated additions of d, exactly as the additions
// give it, without making them one by one: inside one binade, once two
// successive sums have moved by the same amount, every further sum that stays
// in the binade (strictly above its lower edge) moves by that amount again,
// so those steps are taken at once.
double repeatedsum(double x, double d, uint64_t k) {
    while (k > 0) {
        double y1 = x + d;
        if (y1 == x) return x;  // the sum no longer moves
        if (k == 1) return y1;
        double y2 = y1 + d;
        double a0 = std::fabs(x), a1 = std::fabs(y1), a2 = std::fabs(y2);
        bool steady = std::signbit(x) == std::signbit(y1) && std::signbit(y1) == std::signbit(y2) &&
                      a0 >= 0x1p-1000 && a0 < 0x1p1020 && std::isfinite(y2) && (y1 - x) == (y2 - y1);
        int e0 = 0, e1 = 0, e2 = 0;
        if (steady) {
            std::frexp(a0, &e0);
            std::frexp(a1, &e1);
            std::frexp(a2, &e2);
            steady = e0 == e1 && e1 == e2;
        }
        if (!steady) {
            x = y1;
            k -= 1;
            continue;
        }
        // Magnitudes in [low, high), spaced by the ulp u; the step is du ulps.
        double u = std::ldexp(1.0, e0 - 53);
        double low = std::ldexp(1.0, e0 - 1), high = std::ldexp(1.0, e0);
        uint64_t du = static_cast<uint64_t>(std::fabs(y2 - y1) / u);
        uint64_t room;
        if (a2 > a1) {
            room = static_cast<uint64_t>((high - a1) / u) - 1;
        } else {
            uint64_t above = static_cast<uint64_t>((a1 - low) / u);
            room = above > 0 ? above - 1 : 0;
        }
        uint64_t j = room / du;  // further steps from y1 that stay inside
        if (j > k - 1) j = k - 1;
        x = y1 + static_cast<double>(j) * (y1 - x);
        k -= 1 + j;
    }
    return x;
}

namespace {

// Fills cells lo..hi (inclusive) of a range or lattice; returns the
// floating-point operations counted (one per axis component per real cell).
double fill(const IntervalParameters* p, int32_t kind, uint16_t representation, Cell* cells,
            uint64_t lo, uint64_t hi) {
    if (lo > hi) return 0;
    if (p->axes == 0 && p->integer) {
        // 64-bit integers; the accumulator wraps harmlessly past the last cell.
        uint64_t v = static_cast<uint64_t>(p->istart) + lo * static_cast<uint64_t>(p->istep);
        uint64_t d = static_cast<uint64_t>(p->istep);
        for (uint64_t i = lo; i <= hi; i++) {
            pollstep(i - lo);
            Cell* c = cells + i;
            scalar::putinteger(*c, static_cast<int64_t>(v), representation);
            v += d;
        }
        return 0;
    }
    if (p->axes == 0) {
        double v = repeatedsum(p->dstart, p->dstep, lo);  // the same sums as the serial fill
        for (uint64_t i = lo; i <= hi; i++) {
            pollstep(i - lo);
            Cell* c = cells + i;
            scalar::putreal(*c, v, representation);
            v += p->dstep;
        }
        return static_cast<double>(hi - lo + 1);
    }
    // A lattice: the odometer of the first cell's axis indices, axis 0 fastest.
    int axes = p->axes;
    uint64_t index[8] = {0};
    uint64_t rest = lo;
    for (int c = 0; c < axes; c++) {
        index[c] = rest % p->length[c];
        rest /= p->length[c];
    }
    double comp[8] = {0};
    for (int c = 0; c < axes; c++) comp[c] = p->values[c][index[c]];
    const double* axis0 = p->values[0];
    uint64_t n0 = p->length[0];
    uint64_t i = lo;
    while (i <= hi) {
        // A run along axis 0.
        uint64_t run = n0 - index[0];
        if (run > hi - i + 1) run = hi - i + 1;
        if (run > POLLCELLS) run = POLLCELLS;
        if (i != lo) pollwork();
        for (uint64_t k = 0; k < run; k++) {
            Cell* c = cells + i + k;
            comp[0] = axis0[index[0] + k];
            switch (kind) {
                case KCOMPLEX: scalar::putcomplex(*c, comp[0], comp[1], representation); break;
                case KQUATERNION: scalar::putquaternion(*c, comp, representation); break;
                default: {  // octonion: its component block was made before the fill
                    double* o = static_cast<double*>(c->value.p[0]);
                    std::memcpy(o, comp, sizeof comp);
                    scalar::putblockcell(*c, KOCTONION, o, representation);
                    break;
                }
            }
        }
        i += run;
        index[0] += run;
        if (index[0] == n0) {
            index[0] = 0;
            for (int c = 1; c < axes; c++) {
                if (++index[c] < p->length[c]) {
                    comp[c] = p->values[c][index[c]];
                    break;
                }
                index[c] = 0;
                comp[c] = p->values[c][0];
            }
        }
    }
    return static_cast<double>(hi - lo + 1) * axes;
}

// Reports the error with the record and unwinds; the argument stays.
[[noreturn]] void fail(int code, DataElement** psp, DataElement* record) { failwith(code, psp, record); }

// The index origin as an integer (1 when #IO holds no usable number).
int64_t indexorigin(const DataElement* quads) {
    const DataElement* io = quads ? quads + QUAD_IO : nullptr;
    if (!io || !io->flags || !io->data || io->rank < 0) return 1;
    const Cell* c = io->data;
    if (c->kind == KINTEGER) return c->value.i[0];
    if (c->kind == KREAL && std::fabs(c->value.d[0]) < 4503599627370496.0)
        return static_cast<int64_t>(c->value.d[0]);
    return 1;
}

// The tolerant integer of x, or false.
bool tolerantinteger(double x, double ct, int64_t* v) {
    if (!(std::fabs(x) < TWO63)) return false;
    double f = std::floor(x), c = std::ceil(x);
    if (f == std::ceil(x - ct)) {
        *v = static_cast<int64_t>(f);
        return true;
    }
    if (c == std::floor(x + ct) && c < TWO63) {
        *v = static_cast<int64_t>(c);
        return true;
    }
    return false;
}

// A count of cells from a real distance: trunc(distance) + 1; 146 when it is
// beyond the 32-bit count (an infinite or undefined distance included).
int realcount(double distance, uint64_t* count) {
    if (!std::isfinite(distance)) return 146;
    double t = std::trunc(std::fabs(distance));
    if (!(t < 4294967295.0)) return 146;
    *count = static_cast<uint64_t>(t) + 1;
    return 0;
}

// A result being built: its ShapeBlock and cells until they are handed over.
struct Building {
    Cell* shape = nullptr;
    Cell* cells = nullptr;
    IntervalParameters* parameters = nullptr;
    uint64_t octonions = 0;  // component blocks made so far
    ~Building() {
        if (cells) {
            for (uint64_t i = 0; i < octonions; i++) {
                double* o = static_cast<double*>(cells[i].value.p[0]);
                release(o);
            }
            release(cells);
        }
        if (shape) release(shape);
        if (parameters) release(parameters);
    }
};

// Replaces the argument by the finished value.
void place(DataElement* top, int32_t rank, uint32_t flags, Building& b, uint64_t count) {
    dereferencepoint(top);
    std::memset(static_cast<void*>(top), 0, sizeof(DataElement));
    top->rank = rank;
    top->flags = flags;
    top->shape = b.shape;
    top->depth = rank == 0 ? 0 : 1;
    top->count = static_cast<uint32_t>(count);
    top->first = 0;
    top->last = static_cast<int32_t>(count) - 1;
    top->data = count ? b.cells : nullptr;
    if (!count && b.cells) release(b.cells);
    b.shape = nullptr;
    b.cells = nullptr;
    b.octonions = 0;
}

// Fills a range or lattice of count cells, splitting the work when it is
// large, and puts it in the argument's place.
void generate(DataElement* top, DataElement* record, DataElement* quads, Building& b,
              int32_t rank, uint32_t flags, int32_t kind, uint16_t representation, uint64_t count) {
    CoprocessorSlot* slot0 = from_coprocessor ? &from_coprocessor[0] : nullptr;
    double flops = 0;
    if (kind == KOCTONION)  // every cell's component block, before any slice runs
        for (; b.octonions < count; b.octonions++) {
            pollstep(b.octonions);
            // A whole cell at once: a fill cut short leaves valid cells.
            scalar::putblockcell(b.cells[b.octonions], KOCTONION, newoctonion(), representation);
        }
    if (shouldsplit(count)) {
        wait_for_coprocessors();
        uint32_t n = static_cast<uint32_t>(count);
        to_coprocessors.instruction = record;
        to_coprocessors.element = top;
        to_coprocessors.kind = kind;
        to_coprocessors.representation = representation;
        to_coprocessors.total = n;
        to_coprocessors.release = b.parameters;
        to_coprocessors.result = b.cells;
        to_coprocessors.quads = quads;
        to_coprocessors.fresh = 1;
        const IntervalParameters* p = b.parameters;
        b.parameters = nullptr;  // the join gives it back
        postjob();
        int32_t hi = UPPER(n, static_cast<uint32_t>(processors), 0);
        int32_t lo = LOWER(n, static_cast<uint32_t>(processors), 0);
        // An interrupt stops every slice: it is reported once they are all
        // collected, and the cells go with the Building.
        const int saved = deferreport;
        deferreport = 1;
        int err = 0;
        try {
            if (hi >= lo && hi >= 0)
                flops = fill(p, kind, representation, b.cells, static_cast<uint64_t>(lo), static_cast<uint64_t>(hi));
        } catch (const Unwind& u) {
            err = u.code ? u.code : 991;
        } catch (...) {
            err = 27;
        }
        deferreport = saved;
        if (err) {
            collect_coprocessors();
            exceptionjump(err);
        }
    } else {
        flops = fill(b.parameters, kind, representation, b.cells, 0, count - 1);
    }
    place(top, rank, flags, b, count);
    operations += static_cast<double>(count);
    if (slot0) {
        slot0->flops += flops;
        slot0->totalflops += slot0->flops;
        flopos = slot0->flops;
    }
    // A split fill may outlive the call only where the caller allows it.
    if (!joboutlives) wait_for_coprocessors();
}

// The empty vector, or an empty lattice of the given axis counts.
void emptyresult(DataElement* top, Building& b, int32_t rank, const int64_t* lengths, uint32_t hasbit) {
    b.shape = makeshape(rank, lengths);
    place(top, rank, (rank == 1 ? ISVECTOR : ISARRAY) | ISEMPTY | hasbit, b, 0);
}

// A one-axis range of count cells from start by step (integers or reals).
void range(DataElement* top, DataElement* record, DataElement* quads, bool integer, int64_t istart,
           int64_t istep, double dstart, double dstep, uint64_t count) {
    Building b;
    if (count == 0) {
        int64_t zero = 0;
        emptyresult(top, b, 1, &zero, 0);
        return;
    }
    int64_t length = static_cast<int64_t>(count);
    b.shape = makeshape(1, &length);
    b.cells = newcells(count);
    b.parameters = static_cast<IntervalParameters*>(newblock(sizeof(IntervalParameters)));
    std::memset(static_cast<void*>(b.parameters), 0, sizeof(IntervalParameters));
    b.parameters->integer = integer;
    b.parameters->istart = istart;
    b.parameters->istep = istep;
    b.parameters->dstart = dstart;
    b.parameters->dstep = dstep;
    uint16_t representation = count >= 2 ? CARTESIAN : NUMBER;
    uint32_t flags = ISVECTOR | (integer ? HASINTEGER : HASREAL) | (count == 1 ? uint32_t{ISONEELEMENT} : 0u);
    generate(top, record, quads, b, 1, flags, integer ? KINTEGER : KREAL, representation, count);
}

// Numeric ranges of up to three numbers (integers or reals, as doubles in x
// when real). n is the number of elements given.
void numeric(DataElement** psp, DataElement* record, DataElement* quads, int n, const bool* isint,
             const int64_t* iv, const double* dv) {
    DataElement* top = *psp;
    double ct = comparisontolerance(quads);
    int64_t io = indexorigin(quads);
    int64_t ival[3] = {0, 0, 0};
    double dval[3] = {0, 0, 0};
    bool integer[3] = {false, false, false};
    for (int k = 0; k < n; k++) {
        integer[k] = isint[k];
        ival[k] = iv[k];
        dval[k] = isint[k] ? static_cast<double>(iv[k]) : dv[k];
    }
    if (n == 1) {
        int64_t v;
        if (integer[0]) v = ival[0];
        else if (!tolerantinteger(dval[0], ct, &v)) fail(153, psp, record);
        if (v < -static_cast<int64_t>(UINT32_MAX) || v > static_cast<int64_t>(UINT32_MAX))
            fail(146, psp, record);
        uint64_t count = static_cast<uint64_t>(v < 0 ? -v : v);
        __int128 start = v >= 0 ? static_cast<__int128>(io) : -static_cast<__int128>(io);
        int64_t step = v >= 0 ? 1 : -1;
        if (count) {
            __int128 last = start + static_cast<__int128>(count - 1) * step;
            if (start > INT64_MAX || start < INT64_MIN || last > INT64_MAX || last < INT64_MIN)
                fail(146, psp, record);
        }
        range(top, record, quads, true, static_cast<int64_t>(start), step, 0, 0, count);
        return;
    }
    // From, then to only when from was integral, then step only when both were.
    bool all = true;
    for (int k = 0; k < n && all; k++) {
        if (integer[k]) continue;
        int64_t v;
        if (tolerantinteger(dval[k], ct, &v)) {
            integer[k] = true;
            ival[k] = v;
            dval[k] = static_cast<double>(v);
        } else {
            all = false;
        }
    }
    for (int k = 0; k < n; k++) all = all && integer[k];
    uint64_t count = 0;
    if (all) {
        __int128 from = ival[0], to = ival[1];
        __int128 step = n == 3 ? static_cast<__int128>(ival[2]) : (from <= to ? 1 : -1);
        if (n == 3 && ((from <= to && step <= 0) || (from > to && step >= 0))) fail(158, psp, record);
        __int128 q = (to - from) / step;
        if (q < 0) q = -q;
        if (q + 1 > static_cast<__int128>(UINT32_MAX)) fail(146, psp, record);
        count = static_cast<uint64_t>(q) + 1;
        range(top, record, quads, true, ival[0], static_cast<int64_t>(step), 0, 0, count);
        return;
    }
    double from = dval[0], to = dval[1];
    double step = n == 3 ? dval[2] : (from <= to ? 1.0 : -1.0);
    if (n == 3) {
        bool ok = from <= to ? step > 0 : step < 0;
        if (!ok) fail(158, psp, record);
    }
    if (int code = realcount((to - from) / step, &count)) fail(code, psp, record);
    range(top, record, quads, false, 0, 0, from, step, count);
}

// Lattices of complex, quaternion and octonion numbers.
void lattice(DataElement** psp, DataElement* record, DataElement* quads) {
    DataElement* top = *psp;
    int n = static_cast<int>(top->count);
    const Cell* cells = top->data;
    int32_t kind = cells[0].kind;
    if (top->flags & COMPLEXED) fail(157, psp, record);
    for (int k = 1; k < n; k++)
        if (cells[k].kind != kind) fail(157, psp, record);
    double comp[3][8] = {};
    bool polar = false;
    for (int k = 0; k < n; k++) {
        hypercomponents(cells + k, comp[k]);  // comp is zeroed: 0 beyond the kind's components
        if (cells[k].representation & POLAR) polar = true;
    }
    if (polar)  // every other element in polar coordinates too
        for (int k = 0; k < n; k++) {
            if (cells[k].representation & POLAR) continue;
            double in[8];
            std::memcpy(in, comp[k], sizeof in);
            if (kind == KCOMPLEX) polarcomplex(comp[k], in);
            else if (kind == KQUATERNION) polarquat(comp[k], in);
            else polarocto(comp[k], in);
        }
    int axes = 0;
    for (int k = 0; k < n; k++)
        for (int c = 0; c < 8; c++)
            if (comp[k][c] != 0 && c + 1 > axes) axes = c + 1;
    if (axes <= 1) {  // a range of the real parts
        bool isint[3] = {false, false, false};
        int64_t iv[3] = {0, 0, 0};
        double dv[3] = {comp[0][0], n > 1 ? comp[1][0] : 0, n > 2 ? comp[2][0] : 0};
        numeric(psp, record, quads, n, isint, iv, dv);
        return;
    }
    double ct = comparisontolerance(quads);
    double io = static_cast<double>(indexorigin(quads));
    uint64_t length[8] = {0};
    double start[8] = {0}, step[8] = {0};
    int code = 0;
    for (int c = 0; c < axes && !code; c++) {
        if (n == 1) {
            int64_t v;
            if (!tolerantinteger(comp[0][c], ct, &v)) {
                code = 153;
                break;
            }
            if (v < -static_cast<int64_t>(UINT32_MAX) || v > static_cast<int64_t>(UINT32_MAX)) {
                code = 146;
                break;
            }
            length[c] = static_cast<uint64_t>(v < 0 ? -v : v);
            start[c] = v >= 0 ? io : -io;
            step[c] = v >= 0 ? 1.0 : -1.0;
            continue;
        }
        double from = comp[0][c], to = comp[1][c];
        if (n == 2) {
            step[c] = from <= to ? 1.0 : -1.0;
        } else {
            step[c] = comp[2][c];
            bool ok = from <= to ? step[c] > 0 : step[c] < 0;
            if (!ok) {
                code = 158;
                break;
            }
        }
        start[c] = from;
        code = realcount((to - from) / step[c], &length[c]);
    }
    if (code) fail(code, psp, record);
    uint64_t count = 1;
    for (int c = 0; c < axes; c++) {
        if (length[c] == 0) {
            count = 0;
            break;
        }
        if (count * length[c] > UINT32_MAX) fail(146, psp, record);
        count *= length[c];
    }
    int32_t resultkind = axes == 2 ? KCOMPLEX : axes <= 4 ? KQUATERNION : KOCTONION;
    uint32_t hasbit = kindflag(resultkind);
    int64_t lengths[8];
    for (int c = 0; c < axes; c++) lengths[c] = static_cast<int64_t>(length[c]);
    Building b;
    if (count == 0) {
        emptyresult(top, b, axes, lengths, hasbit);
        return;
    }
    b.shape = makeshape(axes, lengths);
    b.cells = newcells(count);
    b.parameters = makeparameters(axes, length, start, step);
    uint16_t representation = polar ? POLAR : count == 1 ? NUMBER : CARTESIAN;
    uint32_t flags = ISARRAY | hasbit | (count == 1 ? uint32_t{ISONEELEMENT} : 0u);
    generate(top, record, quads, b, axes, flags, resultkind, representation, count);
}

// Character ranges, filled on the main thread.
void characters(DataElement** psp, DataElement* record) {
    DataElement* top = *psp;
    const Cell* cells = top->data;
    uint32_t n = top->count;
    if (n == 3) fail(155, psp, record);
    unsigned from, to;
    if (n == 1) {
        from = ' ';
        to = static_cast<uint8_t>(cells[0].value.i[0]);
        if (to < ' ') fail(158, psp, record);
    } else {
        if (cells[1].kind != KASCII) fail(156, psp, record);
        from = static_cast<uint8_t>(cells[0].value.i[0]);
        to = static_cast<uint8_t>(cells[1].value.i[0]);
    }
    uint64_t count = (from <= to ? to - from : from - to) + 1;
    int step = from <= to ? 1 : -1;
    Building b;
    int64_t length = static_cast<int64_t>(count);
    b.shape = makeshape(1, &length);
    b.cells = newcells(count);
    unsigned code = from;
    for (uint64_t i = 0; i < count; i++, code += step) {
        Cell* c = b.cells + i;
        scalar::putcharacter(*c, KASCII, static_cast<int64_t>(code & 0xFF));
    }
    place(top, 1, ISVECTOR | HASASCII | (count == 1 ? uint32_t{ISONEELEMENT} : 0u), b, count);
    operations += static_cast<double>(count);
    if (from_coprocessor) flopos = from_coprocessor[0].flops;
}

}  // namespace

void interval(DataElement** psp, DataElement* record, DataElement* quads) {
    if (processors >= 2) wait_for_coprocessors();  // the argument may still be filling
    DataElement* top = *psp;
    if (from_coprocessor) from_coprocessor[0].flops = 0;
    if (top->rank < 0) fail(142, psp, record);
    if ((top->flags & ISEMPTY) || top->count == 0 || !top->data) {
        Cell* cell = newcells(1);
        dereferencepoint(top);
        std::memset(static_cast<void*>(top), 0, sizeof(DataElement));
        scalar::putinteger(*cell, 0);
        top->rank = 0;
        top->flags = ISSCALAR | HASINTEGER;
        top->count = 1;
        top->data = cell;
        return;
    }
    uint32_t n = top->count;
    if (n > 3 || (top->flags & STRUCTURED)) fail(154, psp, record);
    const Cell* cells = top->data;
    for (uint32_t k = 0; k < n; k++)
        if (cells[k].kind == KSUBARRAY) fail(154, psp, record);
    switch (cells[0].kind) {
        case KASCII:
            for (uint32_t k = 1; k < n; k++)
                if (cells[k].kind != KASCII) fail(156, psp, record);
            characters(psp, record);
            return;
        case KINTEGER:
        case KREAL: {
            if (top->flags & (HASCOMPLEX | HASQUATERNION | HASOCTONION)) fail(157, psp, record);
            bool isint[3];
            int64_t iv[3] = {0, 0, 0};
            double dv[3] = {0, 0, 0};
            for (uint32_t k = 0; k < n; k++) {
                int32_t kind = cells[k].kind;
                if (kind >= KCOMPLEX && kind <= KOCTONION) fail(157, psp, record);
                if (kind == KASCII) fail(156, psp, record);
                if (kind != KINTEGER && kind != KREAL) fail(142, psp, record);
            }
            for (uint32_t k = 0; k < n; k++) {
                isint[k] = cells[k].kind == KINTEGER;
                if (isint[k]) iv[k] = cells[k].value.i[0];
                else dv[k] = cells[k].value.d[0];
            }
            numeric(psp, record, quads, static_cast<int>(n), isint, iv, dv);
            return;
        }
        case KCOMPLEX:
        case KQUATERNION:
        case KOCTONION:
            // Partners of another kind, characters included, are 157 there.
            lattice(psp, record, quads);
            return;
        default: fail(142, psp, record);
    }
}

void vec_interval(DataElement*, DataElement*, DataElement*, int t) {
    const CoprocessorJob& job = to_coprocessors;
    const IntervalParameters* p = static_cast<const IntervalParameters*>(job.release);
    if (!p || !job.result) return;
    uint32_t n = static_cast<uint32_t>(job.total);
    uint32_t P = static_cast<uint32_t>(processors);
    int32_t lo = LOWER(n, P, static_cast<uint32_t>(t));
    int32_t hi = UPPER(n, P, static_cast<uint32_t>(t));
    if (lo < 0 || hi < lo) return;
    double flops = fill(p, static_cast<int32_t>(job.kind), job.representation, job.result,
                        static_cast<uint64_t>(lo), static_cast<uint64_t>(hi));
    myslot().flops += flops;
}
