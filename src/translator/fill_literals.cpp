// The translator's literals: scalar cells of numbers and binary texts, and
// the frames of array and string literals with their shapes.
#include "fill_internal.h"
#include "../runtime/polarsearch.h"

namespace translation {

// Builds literal values from the scanned text. Plain numbers, hypercomplex numbers and binary
// texts each become a single Cell, which scalarliteral turns into a record written through put.
// Array and string literals keep a stack of Literal frames in lits_: openliteral pushes a frame,
// and append and appendsub grow its cell block. finisharray, finishstring or applyshape then give
// the frame its final form, and completeframe pops it either into its parent frame or out as the
// sentence's record. Once the shared dropped_ flag is set, append stops adding cells and
// applyshape empties the frame; releaseframes drops every open frame.
Cell Translator::numbercell(size_t len, bool isint) {
    std::string t = in_.text(len);
    double v = lit::realvalue(t.data(), t.size());
    Cell c;
    // The value is always read as a double; for an integer token lit::integercell builds the cell
    // from that double.
    if (isint) lit::integercell(&c, v);
    else setreal(&c, v);
    return c;
}

Cell Translator::hypercell(const Hyper& h) {
    // Components not written in the text stay 0; slot 0 is the leading number and slot i the
    // number after the i-th component letter.
    double comp[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    std::string t = in_.text(h.len);
    for (int i = 0; i < 8; ++i)
        if (h.present[i]) comp[i] = lit::realvalue(t.data() + h.start[i], h.size[i]);
    // top is the highest component written: up to 1 gives a complex, 2 or 3 a quaternion, 4 to 7
    // an octonion; e.g. 3i4 has top 1 and so two components, while 1j2 has top 2 and so four.
    int kind = h.top <= 1 ? KCOMPLEX : h.top <= 3 ? KQUATERNION : KOCTONION;
    int n = kind == KCOMPLEX ? 2 : kind == KQUATERNION ? 4 : 8;
    Cell c;
    c.kind = kind;
    c.marks = 0;
    if (h.polar) {
        double pol[8];
        // polarliteral fills pol from the first n components, given h.deg; copying pol back over
        // comp lets the storage below treat both forms alike.
        polarliteral(n, pol, comp, h.deg);
        std::memcpy(comp, pol, sizeof(double) * n);
        c.representation = POLAR;
        if (h.deg) c.marks |= DEGREES;
        if (h.rad) c.marks |= RADIANS;
    } else {
        // A leading '#' gives the NUMBER representation instead of CARTESIAN.
        c.representation = h.hash ? NUMBER : CARTESIAN;
        if (h.rad) c.marks |= RADIANS;
    }
    c.value.i[0] = c.value.i[1] = c.value.i[2] = 0;
    if (kind == KCOMPLEX) {
        c.name = nullptr;
        c.value.d[0] = comp[0];
        c.value.d[1] = comp[1];
    } else if (kind == KQUATERNION) {
        // A quaternion keeps its real part in re and the other three components in value.d, while
        // complex and octonion cells set name to null.
        c.re = comp[0];
        c.value.d[0] = comp[1];
        c.value.d[1] = comp[2];
        c.value.d[2] = comp[3];
    } else {
        c.name = nullptr;
        // All eight octonion components go into a separately allocated block referenced from
        // value.p[0]; scalarliteral releases that block if the record can't be built.
        double* o = newoctonion();
        std::memcpy(o, comp, sizeof comp);
        c.value.p[0] = o;
    }
    return c;
}

Cell Translator::binarycell(size_t len, bool inliteral) {
    std::string t = in_.text(len);
    // n counts the digits after the two-character "0#" prefix that binary() checks; the value may
    // use at most 64 bits.
    size_t n = len - 2;
    bool toolong;
    uint64_t v = lit::binaryvalue(reinterpret_cast<const unsigned char*>(t.data() + 2), n, 64, &toolong);
    if (toolong) exception(809);
    Cell c;
    // Outside a literal, eight or fewer digits make a KASCII cell; with more digits, or inside a
    // literal, the value is a KINTEGER, so 0#1000001 alone is KASCII but inside an array literal
    // is KINTEGER.
    if (!inliteral && n <= 8) putcell(c, KASCII, BINARY, 0, 0, static_cast<int64_t>(v), 0, 0);
    else putcell(c, KINTEGER, BINARY, 0, 0, static_cast<int64_t>(v), 0, 0);
    return c;
}

Cell Translator::binarycharcell(size_t len) {
    std::string t = in_.text(len);
    bool toolong;
    // The text is "`0#", digits, "`", so the digits start at offset 3 and number len - 4, with at
    // most 8 bits; e.g. `0#101` has len 7 and 3 digits.
    uint64_t v = lit::binaryvalue(reinterpret_cast<const unsigned char*>(t.data() + 3), len - 4, 8, &toolong);
    if (toolong) exception(810);
    Cell c;
    putcell(c, KASCII, BINARY, 0, 0, static_cast<int64_t>(v), 0, 0);
    return c;
}

DataElement* Translator::scalarliteral(const Cell& c) {
    DataElement r;
    try {
        lit::scalarrecord(&r, c);
    } catch (...) {
        if (c.kind == KOCTONION) {
            double* o = static_cast<double*>(c.value.p[0]);
            release(o);
        }
        throw;
    }
    return put(r);
}

void Translator::keeptext(const DataElement* slot, const std::string& text) {
    // Texts are kept with the innermost open definition, or in toptexts_ outside any definition,
    // keyed by the slot's offset from base().
    LiteralTextList& list = defs_.empty() ? toptexts_ : defs_.back().texts;
    list.add(static_cast<uint32_t>(slot - base()), slot, text);
}

void Translator::namedconstantrecord(const lit::NamedConstant* k, bool neg, const std::string& text) {
    DataElement r;
    // A constant of kind 0 becomes an empty vector; any other is first built as a scalar cell.
    if (k->kind == 0) {
        lit::emptyvector(&r, 0, 1);
    } else {
        Cell c;
        lit::namedcell(&c, k, neg, text.c_str());
        lit::scalarrecord(&r, c);
    }
    put(r);
}

// ---------------------------------------------------------------------------
// Array literals and strings.

bool Translator::openconstruct() {
    // Nesting in use counts one for the sentence, one per open definition and each open literal
    // frame except the innermost; e.g. two definitions and three frames give 1+2+2=5. Reaching
    // RETURNSTACK refuses the construct with exception 807.
    size_t open = 1 + defs_.size() + (lits_.empty() ? 0 : lits_.size() - 1);
    if (open >= static_cast<size_t>(RETURNSTACK)) {
        exception(807);
        return false;
    }
    return true;
}

void Translator::openrecord(Literal& f) {
    zero(&f.rec);
    f.capacity = 0;
    // An enclosed frame starts as a rank-0 record without ISVECTOR, any other as a rank-1 vector;
    // last is -1 while the frame has no cells.
    f.rec.rank = f.enclosed ? 0 : 1;
    f.rec.flags = f.enclosed ? 0u : uint32_t(ISVECTOR);
    f.rec.depth = 1;
    f.rec.last = -1;
}

void Translator::openliteral(bool string, bool enclosed) {
    Literal f;
    f.string = string;
    f.enclosed = enclosed;
    openrecord(f);
    lits_.push_back(std::move(f));
}

bool Translator::append(const Cell& c) {
    Literal& f = lits_.back();
    DataElement& r = f.rec;
    // The count is capped so that count - 1 always fits the int32_t field last.
    if (r.count >= 0x7FFFFFFEu) {
        exception(807);
        return false;
    }
    if (r.count == f.capacity) {
        // Nothing of a dropped sentence runs: a literal keeps no more cells.
        if (dropped_) return false;
        // Capacity doubles from 4 (4, 8, 16, ...) and is clamped to the count limit; the first
        // growth allocates the block and later ones reallocate it.
        uint32_t cap = f.capacity ? f.capacity * 2 : 4;
        if (cap > 0x7FFFFFFEu) cap = 0x7FFFFFFEu;
        r.data = r.data ? static_cast<Cell*>(Reallocate(r.data, sizeof(Cell) * cap)) : newcells(cap);
        f.capacity = cap;
    }
    r.data[r.count] = c;
    ++r.count;
    r.last = static_cast<int32_t>(r.count - 1);
    // Each appended cell adds its kind's flag, which finisharray later counts.
    r.flags |= kindflag(c.kind);
    return true;
}

void Translator::appendsub(DataElement& child, bool literal) {
    // The child record is copied into a new subarray block that the parent's cell points to; if
    // the append fails or throws, that block's references are dropped and it is freed.
    DataElement* sub = newsubarray();
    *sub = child;
    Cell c;
    putcell(c, KSUBARRAY, 0, 0, 0, reinterpret_cast<int64_t>(sub), 0, 0);
    bool added;
    try {
        added = append(c);
    } catch (...) {
        dereferencepoint(sub);
        freeblock(sub);
        throw;
    }
    if (!added) {
        dereferencepoint(sub);
        freeblock(sub);
        return;
    }
    Literal& f = lits_.back();
    // literal is true for an array child and false for a string child, so only array children set
    // ISSTRUCTURE; depth becomes one more than the deepest child.
    f.rec.flags |= STRUCTURED | (literal ? uint32_t(ISSTRUCTURE) : 0u);
    if (f.rec.depth < child.depth + 1) f.rec.depth = static_cast<int16_t>(child.depth + 1);
}

void Translator::vectorshape(Literal& f) {
    DataElement& r = f.rec;
    int64_t len = r.count;
    r.shape = makeshape(1, &len);
    // The block is trimmed to exactly count cells, so a finished frame's capacity equals its
    // count.
    if (f.capacity > r.count) {
        r.data = static_cast<Cell*>(Reallocate(r.data, sizeof(Cell) * r.count));
        f.capacity = r.count;
    }
    r.first = 0;
    r.last = static_cast<int32_t>(r.count - 1);
}

void Translator::finisharray(Literal& f) {
    DataElement& r = f.rec;
    // An empty array literal becomes an empty integer vector.
    if (r.count == 0) {
        lit::emptyvector(&r, HASINTEGER, 1);
        return;
    }
    vectorshape(f);
    // Stale ISEMPTY, ISONEELEMENT and COMPLEXED bits are cleared, and COMPLEXED is set again when
    // kindcount finds more than one kind among the flags that append gathered.
    uint32_t flags = r.flags & ~(ISEMPTY | ISONEELEMENT | COMPLEXED);
    if (kindcount(flags) > 1) flags |= COMPLEXED;
    if (r.count == 1) flags |= ISONEELEMENT;
    r.flags = flags | ISVECTOR;
    if (r.depth < 1) r.depth = 1;
}

void Translator::finishstring(Literal& f) {
    DataElement& r = f.rec;
    if (r.count == 0) {
        lit::emptyvector(&r, HASASCII, 1);
        return;
    }
    // An unshaped one-character string becomes a scalar: its cell is copied out, the block
    // released and the record rebuilt; with shaped set it stays a one-element vector.
    if (r.count == 1 && !f.shaped) {
        Cell c = r.data[0];
        Cell* old = r.data;
        release(old);
        r.data = nullptr;
        f.capacity = 0;
        lit::scalarrecord(&r, c);
        return;
    }
    vectorshape(f);
    r.rank = 1;
    r.flags = ISVECTOR | HASASCII | (r.count == 1 ? uint32_t(ISONEELEMENT) : 0u);
    r.depth = 1;
}

void Translator::applyshape() {
    Literal& f = lits_.back();
    // After a dropped sentence the frame is emptied without reshaping but still completed, so
    // lits_ stays balanced.
    if (dropped_) {
        // Nothing of the sentence runs: the literal is not filled.
        dereferencepoint(&f.rec);
        lit::emptyvector(&f.rec, HASINTEGER, 1);
        f.capacity = f.rec.count;
        completeframe();
        return;
    }
    DataElement shape;
    size_t n = f.lengths.size();
    // f.lengths becomes the shape: no lengths give an empty vector, otherwise an integer vector of
    // n items, e.g. lengths 2 3 give the two-item vector 2 3.
    if (n == 0) {
        lit::emptyvector(&shape, 0, 1);
    } else {
        Cell* cells = newcells(n);
        for (size_t i = 0; i < n; ++i) setinteger(&cells[i], f.lengths[i]);
        int64_t len = static_cast<int64_t>(n);
        Cell* s;
        try {
            s = makeshape(1, &len);
        } catch (...) {
            freeblock(cells);
            throw;
        }
        zero(&shape);
        shape.rank = 1;
        shape.flags = ISVECTOR | HASINTEGER | (n == 1 ? uint32_t(ISONEELEMENT) : 0u);
        shape.shape = s;
        shape.depth = 1;
        shape.count = static_cast<uint32_t>(n);
        shape.first = 0;
        shape.last = static_cast<int32_t>(n - 1);
        shape.data = cells;
    }
    // The fill polls for an interrupt as RESHAPE does, even where the
    // translation otherwise ignores or holds it. It reports nothing itself:
    // a failed allocation is reported here once it has ended.
    int result = 0;
    bool stopped = false;
    bool failed = false;
    {
        InterruptibleWork work;
        try {
            // reshape writes its result over the frame's own record.
            result = reshape(&f.rec, &shape, &f.rec);
        } catch (const Unwind& u) {
            dereferencepoint(&shape);
            // Interrupt codes and code 27 are absorbed as flags to be handled after the block; any
            // other Unwind continues once the shape is released.
            if (interruptcode(u.code)) stopped = true;
            else if (u.code == 27) failed = true;
            else throw;
        } catch (...) {
            dereferencepoint(&shape);
            throw;
        }
        stopped = stopped || work.interrupted();
    }
    if (result != 0) dereferencepoint(&shape);
    if (failed && !stopped) exception(27);  // an interrupt is reported alone
    if (stopped || failed) {
        // The literal goes at once; the rest of the sentence is read and
        // dropped. An interrupt stays pending for whoever translates it.
        dropped_ = true;
        dereferencepoint(&f.rec);
        lit::emptyvector(&f.rec, HASINTEGER, 1);
    }
    // capacity is set to count so the frame shows no spare cells.
    f.capacity = f.rec.count;
    completeframe();
}

// The innermost literal is complete: it becomes the outer record or an element of its parent.
void Translator::completeframe() {
    Literal child = std::move(lits_.back());
    lits_.pop_back();
    // With no outer frame the finished literal is the sentence's record, and translation returns
    // to sentence state.
    if (lits_.empty()) {
        cond_ = C_SENTENCE;
        put(child.rec);
        return;
    }
    Literal& parent = lits_.back();
    // An enclosed parent takes its child as a scalar around a subarray cell; the parent frame is
    // popped too, and that scalar is written in its place.
    if (parent.enclosed) {
        DataElement* sub = newsubarray();
        *sub = child.rec;
        Cell* c;
        try {
            c = newcells(1);
        } catch (...) {
            dereferencepoint(sub);
            freeblock(sub);
            throw;
        }
        putcell(*c, KSUBARRAY, 0, 0, 0, reinterpret_cast<int64_t>(sub), 0, 0);
        DataElement r;
        scalararound(&r, c);
        r.flags = ISSCALAR | STRUCTURED | ISSTRUCTURE;
        // The scalar is one level deeper than the child it holds.
        r.depth = static_cast<int16_t>(child.rec.depth + 1);
        lits_.pop_back();
        cond_ = C_SENTENCE;
        put(r);
        return;
    }
    // Otherwise the child becomes the parent's next element, and translation stays in array state.
    cond_ = C_ARRAY;
    appendsub(child.rec, !child.string);
}

void Translator::releaseframes() {
    // Frames go innermost first, each dropping the references its record holds.
    while (!lits_.empty()) {
        dereferencepoint(&lits_.back().rec);
        lits_.pop_back();
    }
}

}  // namespace translation
