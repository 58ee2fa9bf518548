// What the README states that the code can check. Its lists of the words
// that are recognised and do nothing, of those refused with 993 and of those
// refused with 994 are those of the vocabulary and the route tables: a word
// added, implemented or routed elsewhere fails this test until the README
// says so (the message gives the paragraph the README should hold). Its
// example sessions are the input of transcript tests, line for line.
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "dyadic/dyadic.h"
#include "machine/dispatch.h"
#include "monadic/monadic.h"
#include "runtime/opcodes.h"
#include "translator/vocabulary.h"

namespace {
namespace test_readme {

#ifndef OMBREL_README
#error "OMBREL_README names the README.md the lists are checked against"
#endif

namespace {

using Words = std::set<std::string>;

struct Lists {
    Words nothing, refused993, refused994;
};

// A keyword spelt in letters and digits (the symbols and the patterns with
// numbers or blanks in them are other spellings of the same instructions).
bool isword(const char* p) {
    if (!std::isupper(static_cast<unsigned char>(*p))) return false;
    for (; *p; ++p)
        if (!std::isupper(static_cast<unsigned char>(*p)) && !std::isdigit(static_cast<unsigned char>(*p)))
            return false;
    return true;
}

// The scalar functions: routed to their frame, refused when no driver is registered.
bool scalarwithoutdriver(int code) {
    using namespace op;
    const bool monadic = (code >= CONJUGATE && code <= ISPOLAR) || code == ROLL || code == RANDOM;
    const bool dyadic = code >= ADD && code <= NOTEQUIVALENT;
    return (monadic && !monadicdriver(code)) || (dyadic && !dyadicdriver(code));
}

Lists fromtables() {
    Lists l;
    for (int first = 0; first < 256; ++first)
        for (const vocab::Entry* e : vocab::entries(static_cast<unsigned char>(first))) {
            if (e->kind != vocab::OP && e->kind != vocab::IMPLICIT && e->kind != vocab::FORM) continue;
            if (!isword(e->pattern)) continue;
            const Handler h = handlerof(e->opcode);
            if (h == &doesnothing) l.nothing.insert(e->pattern);
            else if (!h || h == &refuses<993> || scalarwithoutdriver(e->opcode)) l.refused993.insert(e->pattern);
            else if (h == &refuses<994>) l.refused994.insert(e->pattern);
        }
    // GROUP's handler refuses every argument with 994 (test_conversions.cpp
    // runs it); it is the one such handler outside the route tables' refusals.
    l.refused994.insert("GROUP");
    return l;
}

std::string paragraph(const Words& w) {
    std::string s;
    for (const std::string& x : w) s += (s.empty() ? "" : ", ") + x;
    return s + ".";
}

// The words of the paragraph that follows the line `heading` in the README:
// comma-separated, up to the full stop that ends it.
Words fromreadme(const std::string& text, const std::string& heading) {
    size_t at = text.find("\n" + heading + "\n");
    EXPECT_NE(at, std::string::npos) << "README.md has no line \"" << heading << "\"";
    if (at == std::string::npos) return {};
    size_t from = text.find_first_not_of("\n", at + heading.size() + 2);
    size_t to = text.find("\n\n", from);
    std::string body = text.substr(from, to - from);
    Words w;
    std::string word;
    for (char ch : body + ",") {
        if (ch == ',' || ch == '.') {
            if (!word.empty()) w.insert(word);
            word.clear();
        } else if (!std::isspace(static_cast<unsigned char>(ch)) && ch != '`') {
            word += ch;
        }
    }
    return w;
}

std::string readfile(const std::string& path) {
    std::ifstream in(path);
    EXPECT_TRUE(in) << "cannot read " << path;
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

TEST(Readme, WordListsAreThoseOfTheRouteTables) {
    const std::string text = readfile(OMBREL_README);
    const Lists want = fromtables();
    const struct {
        const char* heading;
        const Words& words;
    } lists[] = {
        {"Recognised, and do nothing:", want.nothing},
        {"Refused with error 993 (\"instruction ignored -- not implemented yet.\"):", want.refused993},
        {"Refused with error 994 (\"implementation restriction.\"):", want.refused994},
    };
    for (const auto& l : lists) {
        EXPECT_FALSE(l.words.empty()) << l.heading;
        EXPECT_EQ(fromreadme(text, l.heading), l.words)
            << "README.md, under \"" << l.heading << "\", should read:\n" << paragraph(l.words);
    }
}

TEST(Readme, ExamplesAreTheTranscriptsInput) {
    const std::string readme = OMBREL_README;
    const std::string text = readfile(readme);
    const std::string dir = readme.substr(0, readme.rfind('/')) + "/tests/transcripts/";
    for (const char* name : {"readme_first_session", "readme_apl"}) {
        std::istringstream in(readfile(dir + name + ".in"));
        std::string block, line;
        while (std::getline(in, line)) block += "\n    " + line;
        EXPECT_NE(text.find(block + "\n"), std::string::npos)
            << "README.md does not show tests/transcripts/" << name << ".in as an indented block";
    }
}

}  // namespace

}  // namespace test_readme
}  // namespace
