// The translator: programme text to programme records.
//
// A hand-written longest-match scanner with ten start conditions. Each rule of
// a condition is a small matcher that looks at the bytes after the token start
// one at a time and asks for the next byte only while the rule could still
// match a longer text, so the input is read exactly as far as the longest match
// needs (the rest of a stream or string stays there for the next translation).
// Among rules that match equally long, the one listed first wins.
#include "fill.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "../runtime/exception.h"
#include "../runtime/numbers.h"
#include "../runtime/opcodes.h"
#include "../runtime/refderef.h"
#include "../structural/structural.h"
#include "literals.h"
#include "symtab.h"
#include "vocabulary.h"

namespace {

constexpr int RETURNSTACK = 16584;   // open constructs, entry 0 included
constexpr int LIMIT = 1023;          // write limit of a programme and of a body
constexpr int BODYRECORDS = 1025;    // header copy, 1,022 code records, FUNCTIONEND, END
constexpr int VARSTACK = 512;

enum Cond {
    C_SENTENCE,
    C_ADDRESS,
    C_ARRAY,
    C_OUTERSHAPE,
    C_INNERSHAPE,
    C_STRING,
    C_COMMENT,
    C_WRAP,
    C_NAME,
    C_ADDRESSNAME,
};

// BREAK: abandons the translation.
struct Abandon {};

inline bool isletter(int c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
inline bool isdigit_(int c) { return c >= '0' && c <= '9'; }
inline bool isident(int c) { return isletter(c) || isdigit_(c) || c == '_'; }
inline bool isblank4(int c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
inline bool isbinarydigit(int c) { return c == '0' || c == '1' || c == '|'; }
// The byte after a keyword: not a letter, digit or "_" (the end of the input counts as such a byte).
inline bool trailok(int c) { return !isident(c); }

void zero(DataElement* e) { std::memset(static_cast<void*>(e), 0, sizeof *e); }

// ---------------------------------------------------------------------------
// The input: one byte at a time from a string or a stream. A NUL byte or the
// end of the stream ends it for good.

class Input {
public:
    Input(FILE* stream, const char* text) : stream_(stream), text_(text) {}

    // Byte k after the current position, -1 past the end of the input.
    int at(size_t k) {
        while (buf_.size() <= pos_ + k) {
            int c = next();
            if (c < 0) return -1;
            try {
                buf_.push_back(static_cast<unsigned char>(c));
            } catch (const std::bad_alloc&) {
                std::fputs("The translator cannot obtain memory for its input buffer.\n", stderr);
                std::exit(2);
            }
        }
        return buf_[pos_ + k];
    }
    void consume(size_t n) {
        pos_ += n;
        if (pos_ == buf_.size()) {
            buf_.clear();
            pos_ = 0;
        } else if (pos_ >= 65536) {
            buf_.erase(buf_.begin(), buf_.begin() + static_cast<std::ptrdiff_t>(pos_));
            pos_ = 0;
        }
    }
    std::string text(size_t n) {
        at(n ? n - 1 : 0);
        size_t avail = buf_.size() - pos_;
        if (n > avail) n = avail;
        return std::string(reinterpret_cast<const char*>(buf_.data() + pos_), n);
    }
    const char* cursor() const { return text_; }

private:
    int next() {
        if (ended_) return -1;
        int c;
        if (text_) {
            c = static_cast<unsigned char>(*text_);
            if (c == 0) {
                ended_ = true;
                return -1;
            }
            ++text_;
        } else if (stream_) {
            c = std::getc(stream_);
            if (c == EOF || c == 0) {
                ended_ = true;
                return -1;
            }
        } else {
            ended_ = true;
            return -1;
        }
        return c;
    }

    FILE* stream_;
    const char* text_;
    bool ended_ = false;
    std::vector<unsigned char> buf_;
    size_t pos_ = 0;
};

// ---------------------------------------------------------------------------
// Open constructs.

struct Definition {
    DataElement header;   // the FUNCTION record, written into the enclosing storage at its close
    DataElement* body;    // the FunctionBody
    int capacity;         // records allocated in the body
    int pos;              // write position in the body
    int savedvars;        // `funcvars` when the definition opened
    Scope* scope;         // the scope in force when it opened
    Scope* own;           // its own link (the creation count held), or null
};

struct Literal {
    DataElement rec;      // the record being built
    uint32_t capacity = 0;
    bool string = false;
    bool enclosed = false;   // the scalar of the backquote form
    bool shaped = false;     // its shape is being read
    std::vector<int64_t> lengths;
};

// A hypercomplex token.
struct Hyper {
    size_t len = 0;
    bool polar = false;
    bool hash = false, rad = false, deg = false;
    int ncomp = 0;
    size_t start[8], size[8];  // the number text of each component, by component index
    bool present[8];
    int top = 0;               // highest component index written
};

// ---------------------------------------------------------------------------

class Translator {
public:
    Translator(DataElement* storage, Scope* scope, DataElement* quads, FILE* stream, const char* text, int mode)
        : in_(stream, text), storage_(storage), fillscope_(scope), current_(scope), mode_(mode) {
        (void)quads;  // the translation reads no system variable
    }

    int run();
    void abandon();
    // Gives the sentence's own link (if any) to the records that refer to it.
    void finish() {
        if (topown_) releaseownlink(topown_);
        topown_ = nullptr;
    }
    const char* cursor() const { return in_.cursor(); }

private:
    // The scanner.
    int at(size_t k) { return in_.at(k); }
    size_t digits(size_t k) {
        size_t n = 0;
        while (isdigit_(at(k + n))) ++n;
        return n;
    }
    size_t realexponent(size_t f);
    size_t number(size_t k, bool* isint);
    size_t integer(size_t k);
    size_t hyper(size_t k, bool polarallowed, Hyper* h);
    size_t binary(size_t k);
    size_t binarychar(size_t k);
    size_t pattern(const char* p, size_t k);
    const vocab::Entry* keyword(size_t* len);
    const lit::NamedConstant* namedconstant(size_t k, bool inliteral, bool* neg, size_t* len);
    size_t prefixedname(size_t k);
    size_t localnumber(size_t k);
    size_t quotedname(size_t k);

    bool stepsentence();
    void stepaddress();
    void steparray();
    void stepshape(bool outer);
    void stepstring();
    void stepcomment();
    void stepwrap();
    void stepname(bool address);

    // Writing records.
    DataElement* base() { return defs_.empty() ? storage_ : defs_.back().body; }
    int& wpos() { return defs_.empty() ? toppos_ : defs_.back().pos; }
    DataElement* put(DataElement& r);
    DataElement* recordbefore();
    void growbody(Definition& d, int need);
    int oper(const std::string& text, uint16_t opcode, DataElement** written);
    void operatorrecord(DataElement& r, const std::string& text, uint16_t opcode);
    void symbolrecord(DataElement& r, HashEntry* e);
    void mark(uint32_t flag) {
        if (!defs_.empty()) defs_.back().header.flags |= flag;
    }
    void varpush(uint8_t b);
    void ownpush();

    // Actions.
    void endsentence(const std::string& closing, bool endprocess);
    void endofinput();
    void keywordaction(const vocab::Entry* k, const std::string& text);
    void form(uint16_t opcode, const std::string& text);
    void modifier(bool yes, const std::string& text);
    void opendefinition(const vocab::Entry* k, const std::string& text);
    void closedefinition(const std::string& closing);
    void scalarliteral(const Cell& c);
    Cell numbercell(size_t len, bool isint);
    Cell hypercell(const Hyper& h);
    Cell binarycell(size_t len, bool inliteral);
    Cell binarycharcell(size_t len);
    void namedconstantrecord(const lit::NamedConstant* k, bool neg, const std::string& text);
    void plainname(const std::string& name, bool address);
    void prefixed(char prefix, const std::string& name, bool address);
    void local(const std::string& text, bool address);
    void label(const std::string& name);
    void comment(const std::string& text);

    // Literals.
    bool openconstruct();
    void openliteral(bool string, bool enclosed);
    bool append(const Cell& c);
    void appendsub(DataElement& child, bool literal);
    void finisharray(Literal& f);
    void finishstring(Literal& f);
    void applyshape();
    void completeframe();
    bool outerframe() const { return lits_.size() == 1 || (lits_.size() == 2 && lits_[0].enclosed); }
    void releaseframes();

    Input in_;
    DataElement* storage_;
    Scope* fillscope_;
    Scope* current_;
    Scope* topown_ = nullptr;
    int mode_;
    Cond cond_ = C_SENTENCE;
    int toppos_ = 0;
    int funcvars_ = 0;
    bool ombrelop_ = false;
    uint8_t varstack_[VARSTACK];
    int varsp_ = 0;
    std::vector<Definition> defs_;
    std::vector<Literal> lits_;
    // MASK's edge mode waiting for MASK (condition 7).
    uint16_t wrapoperand_ = 0;
    char* wrapname_ = nullptr;
    std::string commenttext_;
    std::string name_;
    int endslot_ = -1;
};

// ---------------------------------------------------------------------------
// Matchers. Each returns the length of its longest match at offset k, 0 for none.

size_t Translator::realexponent(size_t f) {
    int x = at(f);
    if (x == 'E' || x == 'e') {
        size_t g = f + 1;
        int y = at(g);
        if (y == '+' || y == '-' || y == 0xAF) ++g;
        size_t d = digits(g);
        if (d) return g + d;
    }
    return f;
}

size_t Translator::number(size_t k, bool* isint) {
    size_t best = 0;
    bool bestint = false;
    auto offer = [&](size_t len, bool integral) {
        if (len > best) {
            best = len;
            bestint = integral;
        }
    };
    int c = at(k);
    if ((c == 'N' && at(k + 1) == 'a' && at(k + 2) == 'N') || (c == 'n' && at(k + 1) == 'a' && at(k + 2) == 'n'))
        offer(3, false);
    size_t j = k;
    if (c == '-' || c == 0xAF) c = at(++j);
    size_t sign = j - k;
    if (c == 'I' && at(j + 1) == 'n' && at(j + 2) == 'f') {
        size_t len = sign + 3;
        if (at(j + 3) == 'i' && at(j + 4) == 'n' && at(j + 5) == 'i' && at(j + 6) == 't' && at(j + 7) == 'y')
            len = sign + 8;
        offer(len, false);
    } else if (c == 'i' && at(j + 1) == 'n' && at(j + 2) == 'f') {
        offer(sign + 3, false);
    } else if (isdigit_(c)) {
        size_t e = j + digits(j);
        size_t ilen = e - k;
        int x = at(e);
        if (x == 'E' || x == 'e') {
            int y = at(e + 1);
            if (y == '+') {
                size_t d = digits(e + 2);
                if (d) ilen = e + 2 + d - k;
            } else if (isdigit_(y)) {
                ilen = e + 1 + digits(e + 1) - k;
            } else if ((y == '-' || y == 0xAF) && isdigit_(at(e + 2))) {
                offer(e + 2 + digits(e + 2) - k, false);
            }
        }
        offer(ilen, true);
        if (x == '.' && isdigit_(at(e + 1))) offer(realexponent(e + 1 + digits(e + 1)) - k, false);
    } else if (c == '.' && isdigit_(at(j + 1))) {
        offer(realexponent(j + 1 + digits(j + 1)) - k, false);
    }
    *isint = bestint;
    return best;
}

size_t Translator::integer(size_t k) {
    size_t j = k;
    int c = at(j);
    if (c == '-' || c == 0xAF) c = at(++j);
    if (!isdigit_(c)) return 0;
    size_t e = j + digits(j);
    int x = at(e);
    if (x == 'E' || x == 'e') {
        int y = at(e + 1);
        if (y == '+') {
            size_t d = digits(e + 2);
            if (d) return e + 2 + d - k;
        } else if (isdigit_(y)) {
            return e + 1 + digits(e + 1) - k;
        }
    }
    return e - k;
}

size_t Translator::hyper(size_t k, bool polarallowed, Hyper* out) {
    static const char CART[] = "ijklmno";
    static const char POL[] = "pqrstuv";
    size_t best = 0;
    for (int family = 0; family < (polarallowed ? 2 : 1); ++family) {
        Hyper h;
        h.polar = family == 1;
        size_t j = k;
        if (!h.polar && at(j) == '#') {
            h.hash = true;
            ++j;
        }
        if (h.polar && at(j) == 'd') {
            h.deg = true;
            ++j;
        }
        if (at(j) == 'r') {
            h.rad = true;
            ++j;
        }
        bool isint;
        size_t n0 = number(j, &isint);
        if (!n0) continue;
        for (bool& p : h.present) p = false;
        h.present[0] = true;
        h.start[0] = j;
        h.size[0] = n0;
        size_t p = j + n0;
        int last = 0;
        const char* letters = h.polar ? POL : CART;
        for (;;) {
            int c = at(p);
            const char* where = c > 0 ? std::strchr(letters, c) : nullptr;
            if (!where) break;
            int idx = static_cast<int>(where - letters) + 1;
            if (idx <= last) break;
            size_t n = number(p + 1, &isint);
            if (!n) break;
            h.present[idx] = true;
            h.start[idx] = p + 1;
            h.size[idx] = n;
            h.top = idx;
            ++h.ncomp;
            last = idx;
            p += 1 + n;
        }
        if (h.ncomp == 0) continue;
        h.len = p - k;
        if (h.len > best) {
            best = h.len;
            *out = h;
        }
    }
    return best;
}

size_t Translator::binary(size_t k) {
    if (at(k) != '0' || at(k + 1) != '#') return 0;
    size_t n = 0;
    while (isbinarydigit(at(k + 2 + n))) ++n;
    return n ? n + 2 : 0;
}

size_t Translator::binarychar(size_t k) {
    if (at(k) != '`' || at(k + 1) != '0' || at(k + 2) != '#') return 0;
    size_t n = 0;
    while (isbinarydigit(at(k + 3 + n))) ++n;
    if (!n || at(k + 3 + n) != '`') return 0;
    return n + 4;
}

size_t Translator::pattern(const char* p, size_t k) {
    size_t j = k;
    for (; *p; ++p) {
        char pc = *p;
        if (pc == vocab::BLANKS) {
            while (isblank4(at(j))) ++j;
        } else if (pc == vocab::BLANKSQUOTES) {
            for (int c = at(j); isblank4(c) || c == '"' || c == '|'; c = at(j)) ++j;
        } else if (pc == vocab::NUMBER) {
            int c = at(j);
            if (c == '-' || c == 0xAF) ++j;
            size_t d = digits(j);
            if (!d) return 0;
            j += d;
        } else {
            if (at(j) != static_cast<unsigned char>(pc)) return 0;
            ++j;
        }
    }
    return j - k;
}

const vocab::Entry* Translator::keyword(size_t* len) {
    int c = at(0);
    *len = 0;
    if (c < 0) return nullptr;
    const vocab::Entry* best = nullptr;
    for (const vocab::Entry* e : vocab::entries(static_cast<unsigned char>(c))) {
        size_t n = pattern(e->pattern, 0);
        if (!n || n <= *len) continue;
        if (!(e->flags & vocab::NOTRAIL) && !trailok(at(n))) continue;
        best = e;
        *len = n;
    }
    return best;
}

const lit::NamedConstant* Translator::namedconstant(size_t k, bool inliteral, bool* neg, size_t* len) {
    size_t count;
    const lit::NamedConstant* table = lit::constants(&count);
    const lit::NamedConstant* best = nullptr;
    size_t bestlen = 0;
    *len = 0;
    int first = at(k);
    if (first != '#' && first != '-' && first != 'T' && first != 'F') return nullptr;  // how every one begins
    bool minus = first == '-';
    for (size_t i = 0; i < count; ++i) {
        const lit::NamedConstant& nc = table[i];
        if (inliteral && !nc.inliteral) continue;
        for (int s = 0; s < 2; ++s) {
            if (s == 1 && (!minus || !nc.negatable)) continue;
            size_t off = k + s;
            size_t n = 0;
            while (nc.text[n] && at(off + n) == static_cast<unsigned char>(nc.text[n])) ++n;
            if (nc.text[n]) continue;
            size_t total = s + n;
            if (total <= bestlen) continue;
            if (!inliteral && !trailok(at(off + n))) continue;
            best = &nc;
            bestlen = total;
            *neg = s == 1;
        }
    }
    *len = bestlen;
    return best;
}

size_t Translator::prefixedname(size_t k) {
    int c = at(k);
    if (c != '_' && c != '$' && c != '.' && c != '%') return 0;
    int d = at(k + 1);
    if (!isletter(d) && d != '_') return 0;
    size_t n = 2;
    while (isident(at(k + n))) ++n;
    return n;
}

size_t Translator::localnumber(size_t k) {
    if (at(k) != '&') return 0;
    size_t j = k + 1;
    int c = at(j);
    if (c == '-' || c == 0xAF) ++j;
    size_t d = digits(j);
    return d ? j + d - k : 0;
}

size_t Translator::quotedname(size_t k) {
    if (at(k) != 0x02) return 0;
    size_t j = k + 1;
    for (;;) {
        int c = at(j);
        if (c < 0) return j - k;
        if (c == 0x03) return j + 1 - k;
        ++j;
    }
}

// ---------------------------------------------------------------------------
// Writing records.

void Translator::growbody(Definition& d, int need) {
    if (need <= d.capacity) return;
    int cap = d.capacity;
    while (cap < need) cap *= 2;
    if (cap > BODYRECORDS) cap = BODYRECORDS;
    DataElement* body = static_cast<DataElement*>(Reallocate(d.body, sizeof(DataElement) * cap));
    std::memset(static_cast<void*>(body + d.capacity), 0, sizeof(DataElement) * (cap - d.capacity));
    d.body = body;
    d.capacity = cap;
    d.header.data = reinterpret_cast<Cell*>(body);
    body[0].data = reinterpret_cast<Cell*>(body);
}

DataElement* Translator::put(DataElement& r) {
    int& p = wpos();
    if (p >= LIMIT) {
        exception(807);
        dereferencepoint(&r);
        zero(&r);
        return nullptr;
    }
    if (!defs_.empty()) growbody(defs_.back(), p + 2);
    DataElement* slot = base() + p;
    *slot = r;
    ++p;
    return slot;
}

DataElement* Translator::recordbefore() {
    int p = wpos();
    if (p == 0) return nullptr;
    return base() + (p - 1);
}

void Translator::operatorrecord(DataElement& r, const std::string& text, uint16_t opcode) {
    zero(&r);
    r.rank = RK_OPERATOR;
    r.flags = ISOPERATOR;
    r.name = stringdup(text.c_str());
    r.opcode = opcode;
}

// The VARIABLE record of a user symbol met where a keyword was written.
void Translator::symbolrecord(DataElement& r, HashEntry* e) {
    zero(&r);
    r.rank = RK_VARIABLE;
    r.flags = ISVARIABLE | ISOPERATOR;
    r.name = e->name;
    r.arguments = 1;
    r.scope = op::SGIG;
    r.count = static_cast<uint32_t>(std::strlen(e->name));
    r.link = current_;
    r.data = reinterpret_cast<Cell*>(e->value);
    increment(r.name);
    increment(r.link);
    increment(r.data);
}

int Translator::oper(const std::string& text, uint16_t opcode, DataElement** written) {
    if (written) *written = nullptr;
    if (!ombrelop_) {
        HashEntry* e = checkmeaning(current_, text.c_str());
        if (e && e->value) {
            DataElement r;
            symbolrecord(r, e);
            put(r);
            return 0;
        }
    }
    ombrelop_ = false;
    DataElement r;
    operatorrecord(r, text, opcode);
    DataElement* slot = put(r);
    if (written) *written = slot;
    return 1;
}

void Translator::varpush(uint8_t b) {
    if (defs_.empty()) return;
    if (varsp_ >= VARSTACK) {
        exception(808);
        return;
    }
    varstack_[varsp_++] = b;
}

// The first own name of a definition (or of the sentence) pushes its own small table.
void Translator::ownpush() {
    Scope* anchor = defs_.empty() ? fillscope_ : defs_.back().scope;
    if (current_ != anchor) return;
    current_ = pushowntable(current_);
    if (defs_.empty()) topown_ = current_;
    else defs_.back().own = current_;
}

// ---------------------------------------------------------------------------
// Literal values.

Cell Translator::numbercell(size_t len, bool isint) {
    std::string t = in_.text(len);
    double v = lit::realvalue(t.data(), t.size());
    Cell c;
    if (isint) lit::integercell(&c, v);
    else setreal(&c, v);
    return c;
}

Cell Translator::hypercell(const Hyper& h) {
    double comp[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    std::string t = in_.text(h.len);
    for (int i = 0; i < 8; ++i)
        if (h.present[i]) comp[i] = lit::realvalue(t.data() + h.start[i], h.size[i]);
    int kind = h.top <= 1 ? KCOMPLEX : h.top <= 3 ? KQUATERNION : KOCTONION;
    int n = kind == KCOMPLEX ? 2 : kind == KQUATERNION ? 4 : 8;
    Cell c;
    c.kind = kind;
    c.marks = 0;
    if (h.polar) {
        if (h.deg)
            for (int i = 1; i < n; ++i) comp[i] = comp[i] / 180 * 3.141592653589793;
        double cart[8], pol[8];
        if (kind == KCOMPLEX) {
            cartesiancomplex(cart, comp);
            polarcomplex(pol, cart);
        } else if (kind == KQUATERNION) {
            cartesianquat(cart, comp);
            polarquat(pol, cart);
        } else {
            cartesianocto(cart, comp);
            polarocto(pol, cart);
        }
        std::memcpy(comp, pol, sizeof(double) * n);
        c.representation = POLAR;
        if (h.deg) c.marks |= DEGREES;
        if (h.rad) c.marks |= RADIANS;
    } else {
        c.representation = h.hash ? NUMBER : CARTESIAN;
        if (h.rad) c.marks |= RADIANS;
    }
    c.value.i[0] = c.value.i[1] = c.value.i[2] = 0;
    if (kind == KCOMPLEX) {
        c.name = nullptr;
        c.value.d[0] = comp[0];
        c.value.d[1] = comp[1];
    } else if (kind == KQUATERNION) {
        c.re = comp[0];
        c.value.d[0] = comp[1];
        c.value.d[1] = comp[2];
        c.value.d[2] = comp[3];
    } else {
        c.name = nullptr;
        double* o = newoctonion();
        std::memcpy(o, comp, sizeof comp);
        c.value.p[0] = o;
    }
    return c;
}

Cell Translator::binarycell(size_t len, bool inliteral) {
    std::string t = in_.text(len);
    size_t n = len - 2;
    bool toolong;
    uint64_t v = lit::binaryvalue(reinterpret_cast<const unsigned char*>(t.data() + 2), n, 64, &toolong);
    if (toolong) exception(809);
    Cell c;
    if (!inliteral && n <= 8) {
        c.kind = KASCII;
        c.name = nullptr;
        c.value.i[0] = static_cast<int64_t>(v);
        c.value.i[1] = c.value.i[2] = 0;
        c.marks = 0;
    } else {
        setinteger(&c, static_cast<int64_t>(v));
    }
    c.representation = BINARY;
    return c;
}

Cell Translator::binarycharcell(size_t len) {
    std::string t = in_.text(len);
    bool toolong;
    uint64_t v = lit::binaryvalue(reinterpret_cast<const unsigned char*>(t.data() + 3), len - 4, 8, &toolong);
    if (toolong) exception(810);
    Cell c;
    c.kind = KASCII;
    c.representation = BINARY;
    c.marks = 0;
    c.name = nullptr;
    c.value.i[0] = static_cast<int64_t>(v);
    c.value.i[1] = c.value.i[2] = 0;
    return c;
}

void Translator::scalarliteral(const Cell& c) {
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
    put(r);
}

void Translator::namedconstantrecord(const lit::NamedConstant* k, bool neg, const std::string& text) {
    DataElement r;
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
// Names, labels and local variables.

void Translator::plainname(const std::string& name, bool address) {
    if (name.empty()) return;  // only a quoted name can be empty; it names nothing
    HashTable* t = current_->base ? current_->base->table : current_->table;
    char* s = stringdup(name.c_str());
    HashEntry* e = t[0].tablekind == 4 ? smallhashtab(t, s) : hashtab(t, s);
    if (e && e->name == s) release(s);
    if (!e || !e->value) return;
    DataElement r;
    zero(&r);
    r.rank = address ? RK_ADDRESS : RK_VARIABLE;
    r.flags = (address ? ISADDRESS : ISVARIABLE) | ISOPERATOR;
    r.name = e->name;
    r.arguments = 1;
    r.scope = op::SGIG;
    r.count = static_cast<uint32_t>(std::strlen(e->name));
    r.link = current_;
    r.data = reinterpret_cast<Cell*>(e->value);
    increment(r.name);
    increment(r.link);
    increment(r.data);
    if (!defs_.empty()) {
        mark(GLOBAL);
        if (address) varpush(1);
    }
    put(r);
}

void Translator::prefixed(char prefix, const std::string& name, bool address) {
    bool indef = !defs_.empty();
    DataElement r;
    zero(&r);
    r.rank = address ? RK_ADDRESS : RK_VARIABLE;
    r.flags = address ? ISADDRESS : ISVARIABLE;
    r.arguments = 1;
    HashEntry* bound = nullptr;
    if (prefix == '.') {
        if (name.empty()) return;
        ownpush();
        HashTable* t = current_->table;
        char* s = stringdup(name.c_str());
        HashEntry* e = t[0].tablekind == 4 ? smallhashtab(t, s) : hashtab(t, s);
        if (e && e->name == s) release(s);
        if (!e || !e->value) return;
        bound = e;
        r.scope = op::SLIL;
        if (address) varpush(0);
    } else if (prefix == '_') {
        r.scope = op::SAIG;
        if (indef) {
            HashTable* stop = current_->base ? current_->base->table : nullptr;
            HashEntry* e = address ? checksym_until(current_, name.c_str(), stop) : checkmeaning(current_, name.c_str());
            if (e && !e->value) e = nullptr;
            if (!e) mark(GLOBAL);
            if (address) {
                bound = e;
                varpush(0);
            } else {
                varpush(e ? 0 : 1);
            }
        }
    } else {  // '$'
        r.scope = op::SAIL;
        if (indef) {
            HashEntry* e = checkmeaning(current_, name.c_str());
            if (e && !e->value) e = nullptr;
            if (e) {
                bound = e;
                varpush(0);
            } else {
                ownpush();
                if (!address) {
                    mark(GLOBAL);
                    varpush(1);
                }
            }
        }
    }
    if (bound) {
        r.name = bound->name;
        increment(r.name);
        r.data = reinterpret_cast<Cell*>(bound->value);
        increment(r.data);
        r.link = current_;
        increment(r.link);
    } else {
        // Unbound: resolved along the running level's scope when it runs. A
        // record without a value block gives back only its name when it is
        // released, so it carries no counted link either.
        r.name = stringdup(name.c_str());
    }
    r.count = static_cast<uint32_t>(std::strlen(r.name));
    put(r);
}

void Translator::local(const std::string& text, bool address) {
    // text: the digits after "&", with an optional "-"; a high minus is no sign here.
    int64_t n = 0;
    bool negative = false;
    size_t i = 0;
    if (!text.empty() && text[0] == '-') {
        negative = true;
        i = 1;
    }
    if (i < text.size() && isdigit_(static_cast<unsigned char>(text[i]))) {
        for (; i < text.size() && isdigit_(static_cast<unsigned char>(text[i])); ++i) {
            int d = text[i] - '0';
            if (n > (INT64_MAX - d) / 10) {
                n = INT64_MAX;
                continue;
            }
            n = n * 10 + d;
        }
    }
    if (negative) n = -n;
    if (funcvars_ < 1) exception(151);
    else if (n < 1) exception(150);
    else if (n > funcvars_) exception(152);
    Cell* c = newcells(1);
    setinteger(c, n == INT64_MIN ? n : n - 1);
    DataElement r;
    zero(&r);
    r.rank = address ? RK_LOCALADDRESS : RK_LOCALVARIABLE;
    r.flags = address ? (ISLOCAL | ISADDRESS) : (ISVARIABLE | ISLOCAL);
    r.depth = 0;
    r.count = 1;
    r.data = c;
    if (address) varpush(0);
    put(r);
}

void Translator::label(const std::string& name) {
    ownpush();
    HashTable* t = current_->table;
    char* s = stringdup(name.c_str());
    HashEntry* e = t[0].tablekind == 4 ? smallhashtab(t, s) : hashtab(t, s);
    if (e && e->name == s) release(s);
    if (!e || !e->value) return;
    int position = defs_.empty() ? toppos_ : defs_.back().pos - 1;
    Cell* c = newcells(1);
    setinteger(c, position + 2);
    DataElement* v = e->value;
    dereferencepoint(v);
    scalararound(v, c);
    DataElement r;
    zero(&r);
    r.rank = RK_OPERATOR;
    r.flags = ISOPERATOR;
    r.name = e->name;
    increment(r.name);
    r.opcode = op::NOOP;
    r.count = static_cast<uint32_t>(std::strlen(e->name));
    put(r);
}

void Translator::comment(const std::string& text) {
    DataElement r;
    operatorrecord(r, text, op::NOOP);
    r.operand = op::CONTEXT;
    put(r);
}

// ---------------------------------------------------------------------------
// Definitions.

void Translator::opendefinition(const vocab::Entry* k, const std::string& text) {
    std::string name = text;
    for (char& ch : name)
        if (static_cast<unsigned char>(ch) == 0xAF) ch = '-';
    // The counts after ARGS and VARS, read modulo 65,536.
    auto countafter = [&](const char* word) -> uint16_t {
        size_t at = name.find(word);
        if (at == std::string::npos) return 0;
        size_t i = at + 4;
        while (i < name.size() && isblank4(static_cast<unsigned char>(name[i]))) ++i;
        bool negative = false;
        if (i < name.size() && name[i] == '-') {
            negative = true;
            ++i;
        }
        uint16_t v = 0;
        for (; i < name.size() && isdigit_(static_cast<unsigned char>(name[i])); ++i)
            v = static_cast<uint16_t>(v * 10 + (name[i] - '0'));
        return negative ? static_cast<uint16_t>(0 - v) : v;
    };
    int16_t arguments = 0;
    uint16_t locals = 0;
    switch (k->opcode) {
        case vocab::H_FIXED: arguments = static_cast<int16_t>(k->operand); break;
        case vocab::H_ARGS: arguments = static_cast<int16_t>(countafter("ARGS")); break;
        case vocab::H_VARSNEADIC:
            std::fputs("Warning, a NEADIC can not have local VARS!", stderr);
            arguments = -1;
            break;
        case vocab::H_VARS:
            arguments = static_cast<int16_t>(k->operand);
            locals = countafter("VARS");
            break;
        default:
            arguments = static_cast<int16_t>(countafter("ARGS"));
            locals = countafter("VARS");
            break;
    }
    if (!openconstruct()) return;
    Definition d;
    d.capacity = 32;
    d.body = static_cast<DataElement*>(newblockzero(sizeof(DataElement) * d.capacity));
    zero(&d.header);
    d.header.rank = RK_FUNCTION;
    d.header.flags = ISFUNCTION;
    try {
        d.header.name = stringdup(name.c_str());
    } catch (...) {
        freeblock(d.body);
        throw;
    }
    d.header.arguments = arguments;
    d.header.locals = locals;
    d.header.data = reinterpret_cast<Cell*>(d.body);
    d.body[0] = d.header;
    d.pos = 1;
    d.savedvars = funcvars_;
    d.scope = current_;
    d.own = nullptr;
    defs_.push_back(d);
    funcvars_ = locals;
}

void Translator::closedefinition(const std::string& closing) {
    if (defs_.empty()) {
        std::fputs("[Quelt] error: No FUNCTION pending!\n", stderr);
        return;
    }
    Definition& d = defs_.back();
    int n = d.pos - 1;
    growbody(d, d.pos + 2);
    DataElement fe;
    operatorrecord(fe, closing, op::FUNCTIONEND);
    fe.link = current_;
    increment(fe.link);
    d.body[d.pos] = fe;
    zero(&d.body[d.pos + 1]);
    if (current_ != d.scope) popsymtabs(current_);
    current_ = d.scope;
    if (d.own) {
        releaseownlink(d.own);
        d.own = nullptr;
    }
    if (d.capacity > n + 3) {
        DataElement* body = static_cast<DataElement*>(Reallocate(d.body, sizeof(DataElement) * (n + 3)));
        d.body = body;
        d.capacity = n + 3;
    }
    DataElement* body = d.body;
    d.header.count = static_cast<uint32_t>(n + 2);
    d.header.data = reinterpret_cast<Cell*>(body);
    d.header.flags |= body[0].flags;
    body[0].flags = d.header.flags;
    body[0].count = static_cast<uint32_t>(n + 1);
    body[0].data = reinterpret_cast<Cell*>(body);
    funcvars_ = d.savedvars;
    DataElement header = d.header;
    defs_.pop_back();
    put(header);
}

void Translator::endsentence(const std::string& closing, bool endprocess) {
    while (!defs_.empty()) {
        std::fputs("\nFUNCTION definition pending, the FUNCTION is forcibly finished.\n", stderr);
        std::fflush(stderr);
        closedefinition(closing);
    }
    // The Inspect prompt's line ends the programme with ENDPROCESS, after any
    // definition it left open.
    if (endprocess) {
        DataElement r;
        operatorrecord(r, "", op::ENDPROCESS);
        put(r);
    }
    zero(storage_ + toppos_);
    endslot_ = toppos_;
}

void Translator::endofinput() {
    releaseframes();
    if (wrapname_) release(wrapname_);
    wrapname_ = nullptr;
    while (!defs_.empty()) {
        std::fputs("\nFUNCTION definition pending, the FUNCTION is forcibly finished.\n", stderr);
        std::fflush(stderr);
        closedefinition("");
    }
    ombrelop_ = true;
    DataElement r;
    operatorrecord(r, "", op::ENDPROCESS);
    put(r);
    ombrelop_ = false;
    zero(storage_ + toppos_);
    endslot_ = toppos_;
}

// ---------------------------------------------------------------------------
// Operator forms and modifiers.

// The record's name becomes its name, a blank and the word.
void appendword(DataElement* r, const std::string& text) {
    char* spaced = stringcat(r->name, " ");
    char* name;
    try {
        name = stringcat(spaced, text.c_str());
    } catch (...) {
        release(spaced);
        throw;
    }
    release(spaced);
    release(r->name);
    r->name = name;
}

void Translator::form(uint16_t opcode, const std::string& text) {
    DataElement* prev = recordbefore();
    if (!prev || prev->rank != RK_OPERATOR) {
        exception(opcode == op::OUTERPRODUCT ? 74 : 79);
        return;
    }
    appendword(prev, text);
    prev->operand = prev->opcode;
    prev->opcode = opcode;
}

void Translator::modifier(bool yes, const std::string& text) {
    DataElement* prev = recordbefore();
    if (!prev) return;  // nothing before it in this programme
    uint16_t code = yes ? op::IF_YES : op::IF_NO;
    uint32_t cond = CONDITIONAL | (yes ? uint32_t(YES) : 0u);
    if (prev->rank == RK_FUNCTION) {
        DataElement r;
        zero(&r);
        r.rank = RK_OPERATOR;
        r.flags = ISFUNCTION;
        r.name = stringdup(text.c_str());
        r.opcode = code;
        r.operand = static_cast<uint16_t>(RK_FUNCTION);
        put(r);
    } else if (prev->rank == RK_OPERATOR) {
        appendword(prev, text);
        prev->count = prev->operand;
        prev->operand = prev->opcode;
        prev->opcode = code;
        prev->flags |= cond;
    } else {
        prev->flags |= cond;
    }
}

void Translator::keywordaction(const vocab::Entry* k, const std::string& text) {
    DataElement* written = nullptr;
    switch (k->kind) {
        case vocab::OP: {
            if (!oper(text, k->opcode, &written)) return;
            if (written) written->operand = k->operand;
            if (k->flags & vocab::INOUT) mark(INOUT);
            if (k->flags & vocab::PROB) mark(ISPROBABLE);
            if (k->flags & vocab::GLOB) mark(GLOBAL);
            if (k->flags & vocab::GCHANGE) mark(GLOBALCHANGE);
            if ((k->flags & vocab::ASSIGNSET) && varsp_ > 0) {
                uint8_t b = varstack_[--varsp_];
                if (b == 1) mark(GLOBALCHANGE);
            }
            return;
        }
        case vocab::IMPLICIT: {
            Cell c;
            if (k->real) setreal(&c, k->value);
            else setinteger(&c, static_cast<int64_t>(k->value));
            c.representation = FUNCTIONCODE;
            c.marks = IMPLICIT;
            DataElement r;
            lit::scalarrecord(&r, c);
            put(r);
            oper(text, k->opcode, nullptr);
            return;
        }
        case vocab::FORM: form(k->opcode, text); return;
        case vocab::IFYES: modifier(true, text); return;
        case vocab::IFNO: modifier(false, text); return;
        case vocab::WRAP:
            wrapoperand_ = k->operand;
            wrapname_ = stringdup(text.c_str());
            cond_ = C_WRAP;
            return;
        case vocab::RUN:
            if (!ombrelop_ && checkmeaning(current_, "RUN")) return;
            if (stepping) {
                stepping = 0;
                return;
            }
            oper(text, op::RUN, nullptr);
            return;
        case vocab::BREAK:
            if (!ombrelop_ && checkmeaning(current_, "BREAK")) return;
            stepping = 0;
            throw Abandon{};
        case vocab::ROOT:
            if (oper(text, op::RECIPROCAL, nullptr)) oper(text, op::POWER, nullptr);
            return;
        case vocab::YIELDTO:
            if (oper(text, op::YIELDTO, nullptr)) oper("", op::RETURN, nullptr);
            return;
        case vocab::HEADER: opendefinition(k, text); return;
        case vocab::CLOSE: closedefinition(text); return;
        case vocab::OMBRELOP: ombrelop_ = true; return;
    }
}

// ---------------------------------------------------------------------------
// Array literals and strings.

bool Translator::openconstruct() {
    size_t open = 1 + defs_.size() + (lits_.empty() ? 0 : lits_.size() - 1);
    if (open >= static_cast<size_t>(RETURNSTACK)) {
        exception(807);
        return false;
    }
    return true;
}

void Translator::openliteral(bool string, bool enclosed) {
    Literal f;
    zero(&f.rec);
    f.rec.rank = 1;
    f.rec.flags = ISVECTOR;
    f.rec.depth = 1;
    f.rec.last = -1;
    f.string = string;
    f.enclosed = enclosed;
    if (enclosed) {
        f.rec.rank = 0;
        f.rec.flags = 0;
    }
    lits_.push_back(std::move(f));
}

bool Translator::append(const Cell& c) {
    Literal& f = lits_.back();
    DataElement& r = f.rec;
    if (r.count >= 0x7FFFFFFEu) {
        exception(807);
        return false;
    }
    if (r.count == f.capacity) {
        uint32_t cap = f.capacity ? f.capacity * 2 : 4;
        if (cap > 0x7FFFFFFEu) cap = 0x7FFFFFFEu;
        r.data = r.data ? static_cast<Cell*>(Reallocate(r.data, sizeof(Cell) * cap)) : newcells(cap);
        f.capacity = cap;
    }
    r.data[r.count] = c;
    ++r.count;
    r.last = static_cast<int32_t>(r.count - 1);
    r.flags |= kindflag(c.kind);
    return true;
}

void Translator::appendsub(DataElement& child, bool literal) {
    DataElement* sub = newsubarray();
    *sub = child;
    Cell c;
    c.kind = KSUBARRAY;
    c.representation = 0;
    c.marks = 0;
    c.name = nullptr;
    c.value.p[0] = sub;
    c.value.p[1] = c.value.p[2] = nullptr;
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
    f.rec.flags |= STRUCTURED | (literal ? uint32_t(ISSTRUCTURE) : 0u);
    if (f.rec.depth < child.depth + 1) f.rec.depth = static_cast<int16_t>(child.depth + 1);
}

void Translator::finisharray(Literal& f) {
    DataElement& r = f.rec;
    if (r.count == 0) {
        lit::emptyvector(&r, HASINTEGER, 1);
        return;
    }
    int64_t len = r.count;
    r.shape = makeshape(1, &len);
    if (f.capacity > r.count) {
        r.data = static_cast<Cell*>(Reallocate(r.data, sizeof(Cell) * r.count));
        f.capacity = r.count;
    }
    uint32_t flags = r.flags & ~(ISEMPTY | ISONEELEMENT | COMPLEXED);
    if (kindcount(flags) > 1) flags |= COMPLEXED;
    if (r.count == 1) flags |= ISONEELEMENT;
    r.flags = flags | ISVECTOR;
    r.first = 0;
    r.last = static_cast<int32_t>(r.count - 1);
    if (r.depth < 1) r.depth = 1;
}

void Translator::finishstring(Literal& f) {
    DataElement& r = f.rec;
    if (r.count == 0) {
        lit::emptyvector(&r, HASASCII, 1);
        return;
    }
    if (r.count == 1 && !f.shaped) {
        Cell c = r.data[0];
        Cell* old = r.data;
        release(old);
        r.data = nullptr;
        f.capacity = 0;
        lit::scalarrecord(&r, c);
        return;
    }
    int64_t len = r.count;
    r.shape = makeshape(1, &len);
    if (f.capacity > r.count) {
        r.data = static_cast<Cell*>(Reallocate(r.data, sizeof(Cell) * r.count));
        f.capacity = r.count;
    }
    r.rank = 1;
    r.flags = ISVECTOR | HASASCII | (r.count == 1 ? uint32_t(ISONEELEMENT) : 0u);
    r.depth = 1;
    r.first = 0;
    r.last = static_cast<int32_t>(r.count - 1);
}

void Translator::applyshape() {
    Literal& f = lits_.back();
    DataElement shape;
    size_t n = f.lengths.size();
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
    int result;
    try {
        result = reshape(&f.rec, &shape, &f.rec);
    } catch (...) {
        dereferencepoint(&shape);
        throw;
    }
    if (result != 0) dereferencepoint(&shape);
    f.capacity = f.rec.count;
    completeframe();
}

// The innermost literal is complete: it becomes the outer record or an element of its parent.
void Translator::completeframe() {
    Literal child = std::move(lits_.back());
    lits_.pop_back();
    if (lits_.empty()) {
        cond_ = C_SENTENCE;
        put(child.rec);
        return;
    }
    Literal& parent = lits_.back();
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
        c->kind = KSUBARRAY;
        c->representation = 0;
        c->marks = 0;
        c->name = nullptr;
        c->value.p[0] = sub;
        c->value.p[1] = c->value.p[2] = nullptr;
        DataElement r;
        zero(&r);
        r.rank = 0;
        r.flags = ISSCALAR | STRUCTURED | ISSTRUCTURE;
        r.depth = static_cast<int16_t>(child.rec.depth + 1);
        r.count = 1;
        r.first = 0;
        r.last = 0;
        r.data = c;
        lits_.pop_back();
        cond_ = C_SENTENCE;
        put(r);
        return;
    }
    cond_ = C_ARRAY;
    appendsub(child.rec, !child.string);
}

void Translator::releaseframes() {
    while (!lits_.empty()) {
        dereferencepoint(&lits_.back().rec);
        lits_.pop_back();
    }
}

// ---------------------------------------------------------------------------
// The start conditions. Each step reads one token and acts on it.

bool Translator::stepsentence() {
    int c0 = at(0);
    if (c0 < 0) {
        endofinput();
        return true;
    }
    enum Rule { R_NONE, R_BINARY, R_BINCHAR, R_NUMBER, R_HYPER, R_STRING, R_ARRAY, R_CONSTANT, R_COMMENT,
                R_END, R_KEYWORD, R_PREFIXED, R_LOCAL, R_QUOTED, R_AT, R_BLANK, R_NAME };
    Rule rule = R_NONE;
    size_t len = 0;
    auto offer = [&](Rule r, size_t n) {
        if (n > len) {
            len = n;
            rule = r;
        }
    };
    offer(R_BINARY, binary(0));
    offer(R_BINCHAR, binarychar(0));
    bool isint = false;
    size_t nl = number(0, &isint);
    offer(R_NUMBER, nl);
    Hyper h;
    offer(R_HYPER, hyper(0, true, &h));
    if (c0 == '\'') offer(R_STRING, 1);
    if (c0 == '(') offer(R_ARRAY, 1);
    if (c0 == '`' && at(1) == '(') offer(R_ARRAY, 2);
    bool neg = false;
    size_t cl = 0;
    const lit::NamedConstant* nc = namedconstant(0, false, &neg, &cl);
    offer(R_CONSTANT, cl);
    if (c0 == '"' || c0 == 0xBC) offer(R_COMMENT, 1);
    if (c0 == '.') offer(R_END, at(1) == '\n' ? 2 : 1);
    if (c0 == 'E' && at(1) == 'N' && at(2) == 'D') offer(R_END, at(3) == '\n' ? 4 : 3);
    size_t kl = 0;
    const vocab::Entry* kw = keyword(&kl);
    offer(R_KEYWORD, kl);
    offer(R_PREFIXED, prefixedname(0));
    offer(R_LOCAL, localnumber(0));
    offer(R_QUOTED, quotedname(0));
    if (c0 == '@') offer(R_AT, 1);
    if (isblank4(c0)) offer(R_BLANK, 1);
    if (!isblank4(c0) && c0 != '!' && c0 != '.' && c0 != ';' && c0 != ')' && c0 != '"' && c0 != '(' &&
        c0 != '|')
        offer(R_NAME, 1);

    if (rule == R_NONE) {
        std::fputc(c0, stdout);
        in_.consume(1);
        return false;
    }
    std::string text = in_.text(len);
    switch (rule) {
        case R_BINARY:
        case R_BINCHAR:
        case R_NUMBER:
        case R_HYPER: {
            // The cell is read from the token before the token is consumed.
            Cell c = rule == R_BINARY    ? binarycell(len, false)
                     : rule == R_BINCHAR ? binarycharcell(len)
                     : rule == R_NUMBER  ? numbercell(len, isint)
                                         : hypercell(h);
            in_.consume(len);
            scalarliteral(c);
            return false;
        }
        case R_STRING:
            in_.consume(len);
            openliteral(true, false);
            cond_ = C_STRING;
            return false;
        case R_ARRAY:
            in_.consume(len);
            if (len == 2) {
                if (!openconstruct()) return false;
                openliteral(false, true);
            }
            openliteral(false, false);
            cond_ = C_ARRAY;
            return false;
        case R_CONSTANT:
            in_.consume(len);
            namedconstantrecord(nc, neg, text);
            return false;
        case R_COMMENT: {
            in_.consume(len);
            HashEntry* e = ombrelop_ ? nullptr : checkmeaning(current_, text.c_str());
            if (e && e->value) {
                DataElement r;
                symbolrecord(r, e);
                put(r);
                return false;
            }
            ombrelop_ = false;
            commenttext_.clear();
            cond_ = C_COMMENT;
            return false;
        }
        case R_END: {
            in_.consume(len);
            std::string closing = text;
            if (!closing.empty() && closing.back() == '\n') closing.pop_back();
            endsentence(closing, false);
            return true;
        }
        case R_KEYWORD:
            in_.consume(len);
            keywordaction(kw, text);
            return false;
        case R_PREFIXED:
            in_.consume(len);
            if (text[0] == '%') label(text);
            else prefixed(text[0], text.substr(1), false);
            return false;
        case R_LOCAL:
            in_.consume(len);
            local(text.substr(1), false);
            return false;
        case R_QUOTED: {
            in_.consume(len);
            std::string name = text.substr(1);
            if (!name.empty() && name.back() == 0x03) name.pop_back();
            char p = name.empty() ? 0 : name[0];
            if (p == '_' || p == '$' || p == '.') prefixed(p, name.substr(1), false);
            else plainname(name, false);
            return false;
        }
        case R_AT:
            in_.consume(len);
            cond_ = C_ADDRESS;
            return false;
        case R_BLANK:
            in_.consume(1);
            if (c0 == '\n') {
                if (mode_ == 1) {
                    endsentence("", false);
                    return true;
                }
                if (mode_ == 2 && stepping) {
                    endsentence("", true);
                    return true;
                }
            }
            return false;
        case R_NAME:
            name_.clear();
            name_.push_back(static_cast<char>(c0));
            in_.consume(1);
            cond_ = C_NAME;
            return false;
        case R_NONE: break;
    }
    return false;
}

void Translator::stepaddress() {
    int c0 = at(0);
    if (c0 < 0) {
        cond_ = C_SENTENCE;
        return;  // the end of the input is met in condition 0
    }
    size_t n = prefixedname(0);
    if (n) {
        std::string text = in_.text(n);
        in_.consume(n);
        cond_ = C_SENTENCE;
        if (text[0] == '%') {
            ownpush();
            HashTable* t = current_->table;
            char* s = stringdup(text.c_str());
            HashEntry* e = t[0].tablekind == 4 ? smallhashtab(t, s) : hashtab(t, s);
            if (e && e->name == s) release(s);
            if (!e || !e->value) return;
            DataElement r;
            zero(&r);
            r.rank = RK_LABEL;
            r.flags = ISADDRESS;
            r.name = e->name;
            increment(r.name);
            r.arguments = 1;
            r.count = static_cast<uint32_t>(std::strlen(e->name));
            r.data = reinterpret_cast<Cell*>(e->value);
            increment(r.data);
            put(r);
        } else {
            prefixed(text[0], text.substr(1), true);
        }
        return;
    }
    n = localnumber(0);
    if (n) {
        std::string text = in_.text(n);
        in_.consume(n);
        cond_ = C_SENTENCE;
        local(text.substr(1), true);
        return;
    }
    n = quotedname(0);
    if (n) {
        std::string text = in_.text(n);
        in_.consume(n);
        cond_ = C_SENTENCE;
        std::string name = text.substr(1);
        if (!name.empty() && name.back() == 0x03) name.pop_back();
        char p = name.empty() ? 0 : name[0];
        if (p == '_' || p == '$' || p == '.') prefixed(p, name.substr(1), true);
        else plainname(name, true);
        return;
    }
    if (c0 == '\n') {
        std::fputc('\n', stdout);
        in_.consume(1);
        return;
    }
    name_.clear();
    name_.push_back(static_cast<char>(c0));
    in_.consume(1);
    cond_ = C_ADDRESSNAME;
}

void Translator::stepname(bool address) {
    for (;;) {
        int c = at(0);
        if (c < 0 || c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '.' || c == ';' ||
            (c == '!' && !address)) {
            break;
        }
        in_.consume(1);
        if (c == '"' || c == '(' || c == ')' || c == '|') {
            std::fputc(c, stdout);
            continue;
        }
        name_.push_back(static_cast<char>(c));
    }
    cond_ = C_SENTENCE;
    std::string name = std::move(name_);
    name_.clear();
    plainname(name, address);
}

void Translator::stepcomment() {
    for (;;) {
        int c = at(0);
        if (c < 0) {
            cond_ = C_SENTENCE;  // abandoned by the end of the input
            return;
        }
        in_.consume(1);
        if (c == '"') break;
        commenttext_.push_back(static_cast<char>(c));
    }
    cond_ = C_SENTENCE;
    std::string text = std::move(commenttext_);
    commenttext_.clear();
    comment(text);
}

void Translator::stepwrap() {
    int c0 = at(0);
    if (c0 < 0) {
        cond_ = C_SENTENCE;
        return;
    }
    if (c0 == 'M' && at(1) == 'A' && at(2) == 'S' && at(3) == 'K' && trailok(at(4))) {
        in_.consume(4);
        cond_ = C_SENTENCE;
        DataElement* written = nullptr;
        char* modname = wrapname_;
        wrapname_ = nullptr;
        int builtin;
        try {
            builtin = oper("MASK", op::MASK, &written);
        } catch (...) {
            release(modname);
            throw;
        }
        if (builtin && written) {
            written->operand = wrapoperand_;
            char* full = nullptr;
            try {
                full = stringcat(modname, " MASK");
            } catch (...) {
                release(modname);
                throw;
            }
            release(written->name);
            written->name = full;
        }
        release(modname);
        return;
    }
    if (c0 == ' ' || c0 == '\t' || c0 == '\r') {
        in_.consume(1);
        return;
    }
    if (c0 == '\n') {
        std::fputc('\n', stdout);
        in_.consume(1);
        return;
    }
    in_.consume(1);
    if (wrapname_) release(wrapname_);
    wrapname_ = nullptr;
    cond_ = C_SENTENCE;
    exception(982);
}

void Translator::stepstring() {
    int c0 = at(0);
    if (c0 < 0) {
        cond_ = C_SENTENCE;
        return;
    }
    if (c0 == '\'') {
        if (at(1) == '\'') {
            in_.consume(2);
            Cell c;
            c.kind = KASCII;
            c.representation = 0;
            c.marks = 0;
            c.name = nullptr;
            c.value.i[0] = '\'';
            c.value.i[1] = c.value.i[2] = 0;
            append(c);
            return;
        }
        size_t b = 1;
        while (isblank4(at(b))) ++b;
        if (at(b) == '[') {
            in_.consume(b + 1);
            Literal& f = lits_.back();
            f.shaped = true;
            finishstring(f);
            cond_ = lits_.size() == 1 ? C_OUTERSHAPE : C_INNERSHAPE;
            return;
        }
        in_.consume(1);
        finishstring(lits_.back());
        completeframe();
        return;
    }
    size_t n = binarychar(0);
    if (n) {
        Cell c = binarycharcell(n);
        in_.consume(n);
        append(c);
        return;
    }
    in_.consume(1);
    if (c0 == '"') {
        std::fputc(c0, stdout);
        return;
    }
    Cell c;
    c.kind = KASCII;
    c.representation = 0;
    c.marks = 0;
    c.name = nullptr;
    c.value.i[0] = c0;
    c.value.i[1] = c.value.i[2] = 0;
    append(c);
}

void Translator::steparray() {
    int c0 = at(0);
    if (c0 < 0) {
        cond_ = C_SENTENCE;
        return;
    }
    enum Rule { R_NONE, R_BINARY, R_NUMBER, R_HYPER, R_STRING, R_OPEN, R_CLOSE, R_CONSTANT, R_BLANK };
    Rule rule = R_NONE;
    size_t len = 0;
    auto offer = [&](Rule r, size_t n) {
        if (n > len) {
            len = n;
            rule = r;
        }
    };
    offer(R_BINARY, binary(0));
    bool isint = false;
    offer(R_NUMBER, number(0, &isint));
    Hyper h;
    offer(R_HYPER, hyper(0, false, &h));
    if (c0 == '\'') offer(R_STRING, 1);
    if (c0 == '(') offer(R_OPEN, 1);
    // ")", an optional backquote, blanks, then "[" or "[]".
    bool backquote = false, shape = false, emptyshape = false;
    if (c0 == ')') {
        size_t j = 1;
        if (at(1) == '`') {
            backquote = true;
            j = 2;
        }
        size_t b = j;
        while (isblank4(at(b))) ++b;
        if (at(b) == '[') {
            if (at(b + 1) == ']') {
                emptyshape = true;
                offer(R_CLOSE, b + 2);
            } else {
                shape = true;
                offer(R_CLOSE, b + 1);
            }
        } else {
            offer(R_CLOSE, j);
        }
    }
    bool neg = false;
    size_t cl = 0;
    const lit::NamedConstant* nc = namedconstant(0, true, &neg, &cl);
    offer(R_CONSTANT, cl);
    if (isblank4(c0)) offer(R_BLANK, 1);

    switch (rule) {
        case R_NONE:
            std::fputc(c0, stdout);
            in_.consume(1);
            return;
        case R_BINARY: {
            Cell c = binarycell(len, true);
            in_.consume(len);
            append(c);
            return;
        }
        case R_NUMBER: {
            Cell c = numbercell(len, isint);
            in_.consume(len);
            append(c);
            return;
        }
        case R_HYPER: {
            Cell c = hypercell(h);
            in_.consume(len);
            double* o = c.kind == KOCTONION ? static_cast<double*>(c.value.p[0]) : nullptr;
            bool added;
            try {
                added = append(c);
            } catch (...) {
                release(o);
                throw;
            }
            if (!added) release(o);
            return;
        }
        case R_STRING:
            in_.consume(1);
            if (!openconstruct()) return;
            openliteral(true, false);
            cond_ = C_STRING;
            return;
        case R_OPEN:
            in_.consume(1);
            if (!openconstruct()) return;
            openliteral(false, false);
            return;
        case R_CONSTANT: {
            std::string text = in_.text(len);
            in_.consume(len);
            Cell c;
            lit::namedcell(&c, nc, neg, text.c_str());
            append(c);
            return;
        }
        case R_BLANK:
            in_.consume(1);
            return;
        case R_CLOSE: {
            bool outer = outerframe();
            // After an outer literal the backquote starts the next token.
            in_.consume(backquote && outer && !shape && !emptyshape ? 1 : len);
            finisharray(lits_.back());
            // ")[]" closes the literal as ")" does; the record keeps the mark bit 5.
            if (emptyshape) lits_.back().rec.flags |= INOUT;
            if (shape) {
                lits_.back().shaped = true;
                cond_ = outer ? C_OUTERSHAPE : C_INNERSHAPE;
                return;
            }
            completeframe();
            return;
        }
    }
}

void Translator::stepshape(bool outer) {
    int c0 = at(0);
    if (c0 < 0) {
        cond_ = C_SENTENCE;
        return;
    }
    size_t n = integer(0);
    if (n) {
        std::string text = in_.text(n);
        in_.consume(n);
        double v = lit::realvalue(text.data(), text.size());
        int64_t length;
        if (!lit::integervalue(v, &length)) exception(1100);
        else lits_.back().lengths.push_back(length);
        return;
    }
    in_.consume(1);
    if (c0 == ']') {
        applyshape();
        return;
    }
    if (outer && isblank4(c0)) return;
    std::fputc(c0, stdout);
}

// ---------------------------------------------------------------------------

int Translator::run() {
    for (;;) {
        switch (cond_) {
            case C_SENTENCE:
                if (stepsentence()) return endslot_ + 1;
                break;
            case C_ADDRESS: stepaddress(); break;
            case C_ARRAY: steparray(); break;
            case C_OUTERSHAPE: stepshape(true); break;
            case C_INNERSHAPE: stepshape(false); break;
            case C_STRING: stepstring(); break;
            case C_COMMENT: stepcomment(); break;
            case C_WRAP: stepwrap(); break;
            case C_NAME: stepname(false); break;
            case C_ADDRESSNAME: stepname(true); break;
        }
    }
}

// Releases everything of an abandoned translation: nothing of it runs.
void Translator::abandon() {
    releaseframes();
    if (wrapname_) release(wrapname_);
    wrapname_ = nullptr;
    while (!defs_.empty()) {
        Definition& d = defs_.back();
        dereferencepoint(&d.header);
        if (d.own) releaseownlink(d.own);
        defs_.pop_back();
    }
    for (int i = 0; i < toppos_; ++i) dereferencepoint(storage_ + i);
    toppos_ = 0;
    zero(storage_);
    current_ = fillscope_;
    if (topown_) releaseownlink(topown_);
    topown_ = nullptr;
}

}  // namespace

int fill(DataElement* storage, Scope* scope, DataElement* quads, FILE* stream, const char** cursor, int mode) {
    if (!storage || !scope) return 0;
    collectscopes(scope);
    const char* text = cursor ? (*cursor ? *cursor : "") : nullptr;
    Translator t(storage, scope, quads, cursor ? nullptr : stream, text, mode);
    int n;
    try {
        n = t.run();
    } catch (const Abandon&) {
        t.abandon();
        return 0;
    } catch (const Unwind&) {
        t.abandon();
        return 0;
    } catch (const std::bad_alloc&) {
        exception(27);
        t.abandon();
        return 0;
    }
    if (cursor) *cursor = t.cursor();
    t.finish();
    return n;
}
