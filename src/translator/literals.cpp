// Literal values of the translator: number texts, named constants and the
// records written for scalar literals.
#include "literals.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>

namespace lit {

namespace {

// Exactly 2^63. Magnitudes above it are not integers here, and +2^63 itself is the one accepted
// value that a cast to int64_t could not hold.
constexpr double TWO63 = 9223372036854775808.0;

// The named constants in the field order of NamedConstant. Each spelling is its own row, so upper-
// and lower-case aliases repeat a value. The "#NIL" row has kind 0, so namedcell gives it the
// integer branch with value 0 and representation 0.
const NamedConstant TABLE[] = {
    {"#PI", KREAL, 3.141592653589793, 0, NUMBER, true, true},
    {"#pi", KREAL, 3.141592653589793, 0, NUMBER, true, true},
    {"#2PI", KREAL, 6.283185307179586, 0, NUMBER, true, true},
    {"#2pi", KREAL, 6.283185307179586, 0, NUMBER, true, true},
    {"#PI_2", KREAL, 1.5707963267948966, 0, NUMBER, true, true},
    {"#pi_2", KREAL, 1.5707963267948966, 0, NUMBER, true, true},
    {"#PI_4", KREAL, 0.7853981633974483, 0, NUMBER, true, true},
    {"#pi_4", KREAL, 0.7853981633974483, 0, NUMBER, true, true},
    {"#1_PI", KREAL, 0.3183098861837907, 0, NUMBER, true, true},
    {"#1_pi", KREAL, 0.3183098861837907, 0, NUMBER, true, true},
    {"#2_PI", KREAL, 0.6366197723675814, 0, NUMBER, true, true},
    {"#2_pi", KREAL, 0.6366197723675814, 0, NUMBER, true, true},
    {"#2_SQRTPI", KREAL, 1.1283791670955126, 0, NUMBER, true, true},
    {"#2_SQRTpi", KREAL, 1.1283791670955126, 0, NUMBER, true, true},
    {"#SQRT2", KREAL, 1.4142135623730951, 0, NUMBER, true, true},
    {"#SQRT3", KREAL, 1.7320508075688772, 0, NUMBER, true, true},
    {"#1_SQRT2", KREAL, 0.7071067811865476, 0, NUMBER, true, false},
    {"#SQRT1_2", KREAL, 0.7071067811865476, 0, NUMBER, true, true},
    {"#E", KREAL, 2.718281828459045, 0, NUMBER, true, true},
    {"#e", KREAL, 2.718281828459045, 0, NUMBER, true, true},
    {"#EULER", KREAL, 2.718281828459045, 0, NUMBER, true, true},
    {"#NAPIER", KREAL, 2.718281828459045, 0, NUMBER, true, true},
    {"#LOG2E", KREAL, 1.4426950408889634, 0, NUMBER, false, true},
    {"#LOG2e", KREAL, 1.4426950408889634, 0, NUMBER, false, true},
    {"#LOG10E", KREAL, 0.4342944819032518, 0, NUMBER, false, true},
    {"#LOG10e", KREAL, 0.4342944819032518, 0, NUMBER, false, true},
    {"#LN2", KREAL, 0.6931471805599453, 0, NUMBER, false, true},
    {"#LOGE2", KREAL, 0.6931471805599453, 0, NUMBER, false, false},
    {"#LOGe2", KREAL, 0.6931471805599453, 0, NUMBER, false, false},
    {"#LN10", KREAL, 2.302585092994046, 0, NUMBER, false, true},
    {"#LOGE10", KREAL, 2.302585092994046, 0, NUMBER, false, false},
    {"#LOGe10", KREAL, 2.302585092994046, 0, NUMBER, false, false},
    {"#ATANH", KINTEGER, 0, -7, FUNCTIONCODE, false, true},
    {"#ACOSH", KINTEGER, 0, -6, FUNCTIONCODE, false, true},
    {"#ASINH", KINTEGER, 0, -5, FUNCTIONCODE, false, true},
    {"#SQRTX2m1", KINTEGER, 0, -4, FUNCTIONCODE, false, true},
    {"#ATAN", KINTEGER, 0, -3, FUNCTIONCODE, false, true},
    {"#ACOS", KINTEGER, 0, -2, FUNCTIONCODE, false, true},
    {"#ASIN", KINTEGER, 0, -1, FUNCTIONCODE, false, true},
    {"#END", KINTEGER, 0, 0, FUNCTIONCODE, false, false},
    {"#SQRT1mX2", KINTEGER, 0, 0, FUNCTIONCODE, false, true},
    {"#SIN", KINTEGER, 0, 1, FUNCTIONCODE, false, true},
    {"#COS", KINTEGER, 0, 2, FUNCTIONCODE, false, true},
    {"#TAN", KINTEGER, 0, 3, FUNCTIONCODE, false, true},
    {"#SQRTX2p1", KINTEGER, 0, 4, FUNCTIONCODE, false, true},
    {"#SINH", KINTEGER, 0, 5, FUNCTIONCODE, false, true},
    {"#COSH", KINTEGER, 0, 6, FUNCTIONCODE, false, true},
    {"#TANH", KINTEGER, 0, 7, FUNCTIONCODE, false, true},
    {"F", KINTEGER, 0, 0, BOOLEAN, false, true},
    {"#F", KINTEGER, 0, 0, BOOLEAN, false, true},
    {"#FALSE", KINTEGER, 0, 0, BOOLEAN, false, true},
    {"T", KINTEGER, 0, 1, BOOLEAN, false, true},
    {"#T", KINTEGER, 0, 1, BOOLEAN, false, true},
    {"#TRUE", KINTEGER, 0, 1, BOOLEAN, false, true},
    {"#NIL", 0, 0, 0, 0, false, false},
};

}  // namespace

double realvalue(const char* text, size_t len) {
    // A copy is taken because the token text is not terminated and strtod needs a terminated
    // string.
    std::string s(text, len);
    // Each 0xAF byte becomes '-' so strtod reads a negative number, e.g. 0xAF followed by "2.5"
    // gives -2.5.
    for (char& ch : s)
        if (static_cast<unsigned char>(ch) == 0xAF) ch = '-';
    // Trailing characters are ignored, since no end pointer is asked for. Text that strtod cannot
    // convert at all gives 0.0.
    return std::strtod(s.c_str(), nullptr);
}

bool integervalue(double v, int64_t* out) {
    // NaN and infinities fail here, as does anything beyond 2^63, so the cast below never
    // overflows. -2^63 passes and converts exactly.
    if (std::isnan(v) || std::fabs(v) > TWO63) return false;
    // +2^63 saturates to INT64_MAX. Other values are truncated toward zero, so 2.7 gives 2 and
    // -2.7 gives -2.
    if (v >= TWO63) *out = INT64_MAX;
    else *out = static_cast<int64_t>(v);
    return true;
}

void integercell(Cell* c, double v) {
    int64_t i;
    // A value such as 1e19 fails integervalue and so stays a real cell.
    if (integervalue(v, &i)) setinteger(c, i);
    else setreal(c, v);
}

char* internname(const char* text) {
    // The map is allocated once and never freed, so interned pointers stay valid through program
    // exit.
    static auto* names = new std::unordered_map<std::string, char*>();
    auto it = names->find(text);
    // Equal texts give the same pointer each time; storage is taken only for the first one.
    if (it != names->end()) return it->second;
    size_t n = std::strlen(text);
    char* s = static_cast<char*>(newpermanent(n + 1));
    std::memcpy(s, text, n + 1);
    names->emplace(text, s);
    return s;
}

const NamedConstant* constants(size_t* count) {
    *count = sizeof TABLE / sizeof TABLE[0];
    return TABLE;
}

void namedcell(Cell* c, const NamedConstant* k, bool neg, const char* text) {
    if (k->kind == KREAL) {
        setreal(c, neg ? -k->real : k->real);
    } else {
        // Negation takes the table value as given and never changes the table itself.
        setinteger(c, neg ? -k->integer : k->integer);
    }
    c->representation = k->representation;
    c->marks = NAMED;
    // The cell keeps the interned text, so cells of the same name share one block.
    c->name = internname(text);
}

uint64_t binaryvalue(const unsigned char* digits, size_t n, int limit, bool* toolong) {
    size_t i = 0;
    while (i < n && digits[i] != '1') ++i;  // "0" and "|" are zero bits
    size_t significant = n - i;
    *toolong = significant > static_cast<size_t>(limit);
    // Only the first limit significant digits are kept, which are the high-order bits. For "0101"
    // with limit 2, i is 1 and there are 3 significant digits, so the result is binary 10, which
    // is 2, with *toolong set.
    size_t end = *toolong ? i + limit : n;
    uint64_t v = 0;
    // Inside the kept span, any digit that is not '1' counts as a zero bit. Past 64 digits, the
    // earlier bits shift out of v.
    for (; i < end; ++i) v = (v << 1) | (digits[i] == '1' ? 1u : 0u);
    return v;
}

}  // namespace lit
