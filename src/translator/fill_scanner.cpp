// The translator's matchers: the longest match of each token form at the
// current input position.
#include "fill_internal.h"

namespace translation {

// Measures tokens at an input offset: each matcher reads characters through at() from offset k and
// returns the length of its longest match, with 0 meaning no match. number weighs several readings
// of a numeric token, keeps the longest and reports whether it is an integer. hyper uses number
// for every component, trying cartesian letters and, when allowed, polar ones. keyword and
// namedconstant compare table entries and keep the longest that may end where it does.
size_t Translator::realexponent(size_t f) {
    int x = at(f);
    // An exponent counts only with at least one digit after its optional sign ('+', '-' or 0xAF);
    // otherwise f comes back unchanged, so 1.5e stops before the e.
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
    // offer keeps the longest candidate; on a tie the earlier candidate stays.
    auto offer = [&](size_t len, bool integral) {
        if (len > best) {
            best = len;
            bestint = integral;
        }
    };
    int c = at(k);
    // NaN and nan take no sign.
    if ((c == 'N' && at(k + 1) == 'a' && at(k + 2) == 'N') || (c == 'n' && at(k + 1) == 'a' && at(k + 2) == 'n'))
        offer(3, false);
    size_t j = k;
    // A leading '-' or 0xAF is counted in sign for the Inf and inf lengths; the digit forms
    // measure from k and so include it too.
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
        // An exponent with '+' or no sign keeps the token integral, e.g. 12e3; a negative exponent
        // makes a real candidate instead, so 12e-3 has length 5 and is not integral.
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
        // A fraction needs a digit after the point, so "12." reads as the integer 12 with length
        // 2, while 1.5e2 is a real of length 5.
        if (x == '.' && isdigit_(at(e + 1))) offer(realexponent(e + 1 + digits(e + 1)) - k, false);
    } else if (c == '.' && isdigit_(at(j + 1))) {
        // A leading point also starts a real, as in .5 or -.5.
        offer(realexponent(j + 1 + digits(j + 1)) - k, false);
    }
    *isint = bestint;
    return best;
}

size_t Translator::integer(size_t k) {
    size_t j = k;
    int c = at(j);
    if (c == '-' || c == 0xAF) c = at(++j);
    // The integer form of number without the real readings; a negative exponent ends the match
    // before the e, so 3e-2 measures 1.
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
    // Cartesian is tried first, then polar when allowed; the longer match wins, and a tie keeps
    // cartesian.
    for (int family = 0; family < (polarallowed ? 2 : 1); ++family) {
        Hyper h;
        h.polar = family == 1;
        size_t j = k;
        // A cartesian form may open with '#', a polar one with 'd', and either then with 'r'.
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
        // Component letters must come in rising order, each followed by a number: 1j2k3 fills
        // slots 0, 2 and 3 with top 3, while 1k2j3 stops after k2.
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
        // A bare number without a lettered component is not matched here.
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
    // "0#" must be followed by at least one binary digit; the length includes the prefix.
    if (at(k) != '0' || at(k + 1) != '#') return 0;
    size_t n = 0;
    while (isbinarydigit(at(k + 2 + n))) ++n;
    return n ? n + 2 : 0;
}

size_t Translator::binarychar(size_t k) {
    if (at(k) != '`' || at(k + 1) != '0' || at(k + 2) != '#') return 0;
    size_t n = 0;
    while (isbinarydigit(at(k + 3 + n))) ++n;
    // Digits and a closing backquote are required; the 4 counts the three-character opener and the
    // closer.
    if (!n || at(k + 3 + n) != '`') return 0;
    return n + 4;
}

size_t Translator::pattern(const char* p, size_t k) {
    size_t j = k;
    // BLANKS and BLANKSQUOTES skip runs of zero or more characters, NUMBER needs an optionally
    // signed digit run, and any other character must match itself; a mismatch gives 0.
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
    // Only entries filed under the first character are tried; a longer match replaces a shorter
    // one, and unless the entry has NOTRAIL the character after it must pass trailok.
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
        // Each constant is tried as written and, when negatable and the text starts with '-',
        // again one character on; the longest wins and a tie keeps the earlier. Inside a literal
        // only inliteral constants are tried and the next character is not checked.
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
    // A prefix, then a letter or underscore, then identifier characters; the length counts the
    // prefix.
    if (c != '_' && c != '$' && c != '.' && c != '%') return 0;
    int d = at(k + 1);
    if (!isletter(d) && d != '_') return 0;
    size_t n = 2;
    while (isident(at(k + n))) ++n;
    return n;
}

size_t Translator::localnumber(size_t k) {
    // '&' and an optionally signed digit run; without digits there is no match.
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
    // The name runs from byte 0x02 through 0x03, both counted; a negative at() value first ends
    // the match at what was read.
    for (;;) {
        int c = at(j);
        if (c < 0) return j - k;
        if (c == 0x03) return j + 1 - k;
        ++j;
    }
}

}  // namespace translation
