// Helpers of the translator tests: a fresh context for each test, translation
// of a text through a string cursor, and a compact text of every record so that
// tables of sentences can be compared with what they must give.
#pragma once
#include <gtest/gtest.h>
#include "capture.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/exception.h"
#include "runtime/instructions.h"
#include "runtime/refderef.h"
#include "runtime/value.h"
#include "translator/fill.h"
#include "translator/symtab.h"

namespace trtest {

inline std::string num(double v) {
    char b[64];
    std::snprintf(b, sizeof b, "%.17g", v);
    return b;
}

inline std::string flagnames(uint32_t f) {
    static const char* names[32] = {
        "ISVARIABLE", "ISLOCAL", "ISADDRESS", "ISFUNCTION", "ISOPERATOR", "INOUT", "COMPLEXED", "STRUCTURED",
        "HASASCII", "HASUNICODE", "HASINTEGER", "HASREAL", "HASCOMPLEX", "HASQUATERNION", "HASOCTONION",
        "HASFUNCTION", "ISSCALAR", "ISONEELEMENT", "ISVECTOR", "ISARRAY", "ISSTRUCTURE", "ISEMPTY", "HASFILE",
        "ISPROBABLE", "SAMERANK", "LEFTSCALAR", "BIT26", "BIT27", "CONDITIONAL", "YES", "GLOBAL", "GLOBALCHANGE"};
    std::string s;
    for (int b = 0; b < 32; ++b)
        if (f & (1u << b)) {
            if (!s.empty()) s += ' ';
            s += names[b];
        }
    return s;
}

inline std::string reprname(uint16_t r) {
    switch (r) {
        case 0: return "";
        case BOOLEAN: return "BOOLEAN";
        case LOGICAL: return "LOGICAL";
        case BINARY: return "BINARY";
        case NUMBER: return "NUMBER";
        case CARTESIAN: return "CARTESIAN";
        case POLAR: return "POLAR";
        case FUNCTIONCODE: return "FUNCTIONCODE";
        default: return std::to_string(r);
    }
}

std::string describe(const DataElement* e);

// A cell: i5, r2.5, c'a' (c#5 when not printable), x(re,im), q(..), o(..), <nested>;
// then /REPRESENTATION when it is not the kind's usual one, !marks and "name".
inline std::string cell(const Cell& c) {
    std::string s;
    uint16_t usual = NUMBER;
    switch (c.kind) {
        case KINTEGER: s = "i" + std::to_string(c.value.i[0]); break;
        case KREAL: s = "r" + num(c.value.d[0]); break;
        case KASCII: {
            unsigned char ch = static_cast<unsigned char>(c.value.i[0]);
            s = ch >= 0x20 && ch < 0x7F ? std::string("c'") + char(ch) + "'" : "c#" + std::to_string(ch);
            usual = 0;
            break;
        }
        case KCOMPLEX: s = "x(" + num(c.value.d[0]) + "," + num(c.value.d[1]) + ")"; break;
        case KQUATERNION:
            s = "q(" + num(c.re) + "," + num(c.value.d[0]) + "," + num(c.value.d[1]) + "," + num(c.value.d[2]) + ")";
            break;
        case KOCTONION: {
            const double* o = static_cast<const double*>(c.value.p[0]);
            s = "o(";
            for (int k = 0; k < 8; ++k) s += (k ? "," : "") + num(o[k]);
            s += ")";
            break;
        }
        case KSUBARRAY:
            s = "<" + describe(static_cast<const DataElement*>(c.value.p[0])) + ">";
            usual = 0;
            break;
        default: s = "kind" + std::to_string(c.kind); break;
    }
    if (c.representation != usual) s += "/" + reprname(c.representation);
    if (c.marks & RADIANS) s += "!RAD";
    if (c.marks & DEGREES) s += "!DEG";
    if (c.marks & IMPLICIT) s += "!IMPLICIT";
    if (c.marks & NAMED) s += std::string("\"") + (c.name ? c.name : "(null)") + "\"";
    return s;
}

inline std::string opname(unsigned code) {
    if (code < 270) return Instructions[code];
    return std::to_string(static_cast<int16_t>(code));
}

inline std::string scopename(uint16_t s) {
    switch (s) {
        case 265: return "SGIG";
        case 266: return "SAIG";
        case 267: return "SAIL";
        case 268: return "SLIL";
        default: return std::to_string(s);
    }
}

// Records:
//   OPERATOR: NAME 'text', NAME(OPERAND) 'text', a modifier NAME(OPERAND,THIRD) 'text', then {flags}
//             when not ISOPERATOR
//   VARIABLE/ADDRESS: var|addr SCOPE 'name' (bound when it carries a value block), {flags} when unusual
//   LABEL: label 'name'; LOCAL: local n / localaddr n
//   FUNCTION: fn 'header' args/locals [body records]
//   values: a scalar is its cell; an array [shape]{flags} dDEPTH (cells)
inline std::string describe(const DataElement* e) {
    if (!e) return "(null)";
    std::string s;
    switch (e->rank) {
        case RK_OPERATOR: {
            s = opname(e->opcode);
            bool modifier = e->opcode == 259 || e->opcode == 260;
            if (e->operand || (modifier && e->count)) {
                s += "(" + opname(e->operand);
                if (modifier && e->count) s += "," + opname(e->count);
                s += ")";
            }
            s += std::string(" '") + (e->name ? e->name : "(null)") + "'";
            if (e->flags != ISOPERATOR) s += " {" + flagnames(e->flags) + "}";
            return s;
        }
        case RK_VARIABLE:
        case RK_ADDRESS: {
            s = e->rank == RK_VARIABLE ? "var " : "addr ";
            s += scopename(e->scope) + " '" + (e->name ? e->name : "(null)") + "'";
            if (e->data) s += " bound";
            uint32_t usual = e->rank == RK_VARIABLE ? ISVARIABLE : ISADDRESS;
            if (e->scope == 265) usual |= ISOPERATOR;
            if (e->flags != usual) s += " {" + flagnames(e->flags) + "}";
            return s;
        }
        case RK_LABEL:
            s = std::string("label '") + (e->name ? e->name : "(null)") + "'";
            if (e->flags != ISADDRESS) s += " {" + flagnames(e->flags) + "}";
            return s;
        case RK_LOCALVARIABLE:
        case RK_LOCALADDRESS:
            s = e->rank == RK_LOCALVARIABLE ? "local " : "localaddr ";
            s += e->data ? std::to_string(e->data[0].value.i[0]) : "(none)";
            return s;
        case RK_FUNCTION: {
            s = std::string("fn '") + (e->name ? e->name : "(null)") + "' " + std::to_string(e->arguments) + "/" +
                std::to_string(e->locals) + " [";
            const DataElement* body = reinterpret_cast<const DataElement*>(e->body);
            for (const DataElement* r = body + 1; r->flags != 0; ++r) {
                if (r != body + 1) s += "; ";
                s += describe(r);
            }
            s += "]";
            uint32_t extra = e->flags & ~uint32_t(ISFUNCTION);
            if (extra) s += " {" + flagnames(extra) + "}";
            return s;
        }
        default: break;
    }
    if (e->rank < 0) return "rank" + std::to_string(e->rank);
    if (e->rank == 0) {
        s = e->data ? cell(e->data[0]) : "(no data)";
        uint32_t usual = ISSCALAR | (e->data ? kindflag(e->data[0].kind) : 0);
        if (e->flags != usual) s += " {" + flagnames(e->flags) + "}";
        if (e->depth != 0) s += " d" + std::to_string(e->depth);
        return s;
    }
    s = "[";
    for (int k = 0; k < e->rank; ++k) s += (k ? " " : "") + (e->shape ? std::to_string(e->shape[k].value.i[0]) : "?");
    s += "]{" + flagnames(e->flags) + "} d" + std::to_string(e->depth) + " (";
    for (uint32_t i = 0; i < e->count && e->data; ++i) s += (i ? " " : "") + cell(e->data[i]);
    s += ")";
    return s;
}

// A fresh context: a large table, its base scope and the system variables.
class TranslatorTest : public ::testing::Test {
protected:
    void SetUp() override {
        initquads();
        table = makehashtab();
        scope = makemeaning(table);
        char* io = stringdup("#IO");
        hashtab(table, io);
        release(io);
        char* ct = stringdup("#CT");
        hashtab(table, ct);
        release(ct);
        std::memset(static_cast<void*>(programme), 0, sizeof programme);
        stepping = 0;
    }
    void TearDown() override {
        cleanup(programme);
        hashwipe(table);
        collectscopes(nullptr);
        release(scope);
        release(table);
        stepping = 0;
    }

    // Translates one sentence from the text; the records stay in `programme`
    // until the next call or the end of the test.
    int translate(const char* text, int mode = 0) {
        cleanup(programme);
        std::memset(static_cast<void*>(programme), 0, sizeof programme);
        cursor = text;
        capturestderr();
        capturestdout();
        int n = fill(programme, scope, quads[0], nullptr, &cursor, mode);
        err = capturedstderr();
        out = capturedstdout();
        return n;
    }

    // The records before the END record, described.
    std::vector<std::string> records() const {
        std::vector<std::string> v;
        for (const DataElement* r = programme; r->flags != 0; ++r) v.push_back(describe(r));
        return v;
    }
    std::string joined() const {
        std::string s;
        for (const std::string& r : records()) s += (s.empty() ? "" : " | ") + r;
        return s;
    }

    // Symbol lookups for checks.
    HashEntry* symbol(const char* name) { return checkhash(table, name); }
    DataElement* newsymbol(const char* name) {
        char* s = stringdup(name);
        HashEntry* e = hashtab(table, s);
        if (e->name == s) release(s);
        return e->value;
    }

    HashTable* table = nullptr;
    Scope* scope = nullptr;
    DataElement programme[TRANSLATIONRECORDS];
    const char* cursor = nullptr;
    std::string err, out;
};

// Counts of an error text in a report stream.
inline int occurrences(const std::string& hay, const std::string& needle) {
    int n = 0;
    for (size_t p = hay.find(needle); p != std::string::npos; p = hay.find(needle, p + 1)) ++n;
    return n;
}

}  // namespace trtest
