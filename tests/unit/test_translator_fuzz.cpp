// Random byte strings through the translator: every translation ends with an
// END record inside the storage (or is abandoned with nothing left), every
// record can be read and released, and nothing crashes or loops. Bounded and
// deterministic (fixed seed).
#include <cstdio>
#include <random>
#include <string>

#include "test_translator_util.h"

namespace {
namespace test_translator_fuzz {

using namespace trtest;

namespace {

// Pieces that reach deep into the scanner's rules, mixed with arbitrary bytes.
const char* const PIECES[] = {
    " ", "\n", "\t", ".", "END", ";", ":", "::", "@", "%", "&", "&-", "`", "`(", "(", ")", ")`", "[", "]", "'",
    "''", "\"", "\xBC", "\x02", "\x03", "\x02_", "\x02.", "#", "#PI", "-#PI", "#NIL", "T", "F", "0#", "0#101",
    "`0#1`", "1", "-", "\xAF", "12", "1e5", "1e-5", ".5", "Inf", "nan", "1i2", "j3", "k4", "l5", "o1", "r", "d",
    "1p90", "q1", "s2", "v", "x", "_y", "$z", ".w", "%L", "@%L", "&1", "@&2", "MONADIC", "DYADIC", "VARS 2",
    "ARGS 3", "FUNCTION", "NEADIC", "FUNCTIONEND", "WRAP", "REFLECT", "MASK", "?Y", "?N", "IF_YES", "RUN", "BREAK",
    "+", "**", "//", "/-/", "\\\\", "OUTERPRODUCT", "REDUCE", "SIN", "SQRT", "ROOT", "YIELDTO", "ASSIGN", "SET",
    "READ", "FIRST ELEMENT", "LSB OPEN", "NEW LARGE CONTEXT", "\xB0", "\xAB", "\xB0\xAB/", "\xC5%", "[.", ".][.",
    "ENDPROCESS", "[]", ",[.]",
};

std::string randomtext(std::mt19937& rng) {
    std::string s;
    int pieces = static_cast<int>(rng() % 40);
    for (int i = 0; i < pieces; ++i) {
        if (rng() % 3 == 0) {
            s.push_back(static_cast<char>(1 + rng() % 255));  // any byte but NUL
        } else {
            s += PIECES[rng() % (sizeof PIECES / sizeof PIECES[0])];
        }
    }
    return s;
}

class Fuzz : public TranslatorTest {
protected:
    // Every translation leaves a well-formed programme: records with a flags word,
    // then the END record, within the storage.
    void checkprogramme(int n, const std::string& text) {
        ASSERT_GE(n, 0) << text;
        ASSERT_LE(n, TRANSLATIONRECORDS) << text;
        if (n == 0) {
            ASSERT_EQ(programme[0].flags, 0u) << "an abandoned translation leaves nothing to run: " << text;
            return;
        }
        for (int i = 0; i < n - 1; ++i) ASSERT_NE(programme[i].flags, 0u) << text;
        ASSERT_EQ(programme[n - 1].flags, 0u) << text;
        for (int i = 0; i < n - 1; ++i) describe(&programme[i]);  // every block reachable is readable
    }
};

TEST_F(Fuzz, RandomTextThroughAStringCursor) {
    std::mt19937 rng(20240611);
    capturestdout();
    capturestderr();
    for (int round = 0; round < 10000 && !HasFatalFailure(); ++round) {
        std::string text = randomtext(rng);
        int mode = static_cast<int>(rng() % 3);
        const char* c = text.c_str();
        for (int sentences = 0; sentences <= static_cast<int>(text.size()) + 1; ++sentences) {
            stepping = static_cast<int>(rng() % 2);
            cleanup(programme);
            const char* before = c;
            int n = fill(programme, scope, quads[0], nullptr, &c, mode);
            checkprogramme(n, text);
            if (HasFatalFailure()) break;
            if (n == 0) break;  // abandoned (BREAK): the cursor stays
            ASSERT_GE(c, before);
            ASSERT_LE(c, text.c_str() + text.size());
            if (c == before) {
                // Only the end of the input reads nothing: ENDPROCESS and END.
                ASSERT_EQ(*c, '\0') << text;
                ASSERT_EQ(n, 2) << text;
                break;
            }
        }
        cleanup(programme);
        std::memset(static_cast<void*>(programme), 0, sizeof programme);
    }
    capturedstdout();
    capturedstderr();
}

TEST_F(Fuzz, RandomBytesThroughAStream) {
    std::mt19937 rng(77);
    capturestdout();
    capturestderr();
    for (int round = 0; round < 1000 && !HasFatalFailure(); ++round) {
        std::string bytes(1 + rng() % 300, '\0');
        for (char& b : bytes) b = static_cast<char>(rng() % 256);  // NUL bytes included
        FILE* f = fmemopen(bytes.data(), bytes.size(), "r");
        ASSERT_NE(f, nullptr);
        for (int sentences = 0; sentences <= static_cast<int>(bytes.size()) + 1; ++sentences) {
            stepping = 0;
            cleanup(programme);
            int n = fill(programme, scope, quads[0], f, nullptr, static_cast<int>(rng() % 3));
            checkprogramme(n, "random stream");
            if (HasFatalFailure()) break;
            if (std::feof(f)) break;
        }
        std::fclose(f);
        cleanup(programme);
        std::memset(static_cast<void*>(programme), 0, sizeof programme);
    }
    capturedstdout();
    capturedstderr();
}

}  // namespace

}  // namespace test_translator_fuzz
}  // namespace
