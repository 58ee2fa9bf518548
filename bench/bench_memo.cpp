// RESULT and REEVALUATE of a small monadic function on arguments small and
// large: the cost of the memo key (made of the argument and the function on
// every call), its lookup, and for REEVALUATE the call and the store. RESULT
// after the first pass finds its entry (a hit); REEVALUATE always calls.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "machine/machine.h"
#include "runtime/refderef.h"
#include "runtime/value.h"
#include "translator/fill.h"
#include "translator/symtab.h"

namespace {

// The arguments, by the sentence that makes each.
const char* const ARGUMENTS[] = {
    "5",                                             // 0: an integer scalar
    "2.5",                                           // 1: a real scalar
    "'abc'",                                         // 2: a short string
    "10000 INTERVAL",                                // 3: 10,000 integers
    "10000 INTERVAL 0.1 *",                          // 4: 10,000 reals
    "10000 INTERVAL 64 RESIDUE 32 + ENASCII",        // 5: 10,000 characters
    "(1 2.5 'ab' (3 4)) (1000) RESHAPE",             // 6: 1,000 cells, nested ones among them
};

struct Context {
    HashTable* table;
    Scope* scope;
    std::vector<DataElement> programme = std::vector<DataElement>(TRANSLATIONRECORDS);
    explicit Context(const std::string& argument, const char* word) {
        initquads();
        table = makehashtab();
        scope = makemeaning(table);
        once(argument + " @x SET MONADIC DISCARD 0 ; @f SET .");
        const std::string text = std::string("x f ") + word + " .";
        const char* cursor = text.c_str();
        fill(programme.data(), scope, quads[0], nullptr, &cursor, 0);
    }
    ~Context() {
        cleanup(programme.data());
        hashwipe(table);
        release(table);
    }
    void once(const std::string& text) {
        std::vector<DataElement> p(TRANSLATIONRECORDS);
        const char* cursor = text.c_str();
        fill(p.data(), scope, quads[0], nullptr, &cursor, 0);
        DataElement* sp = machine(p.data(), scope, &stack[1], &stack[1], &stack[0], quads[0], 1, 0);
        while (sp > &stack[0]) dereferencepoint(sp--);
        cleanup(p.data());
    }
    // Runs the sentence as a nested level on an empty stack; true when it left one result.
    bool run() {
        DataElement* sp = machine(programme.data(), scope, &stack[1], &stack[1], &stack[0], quads[0], 1, 0);
        const bool one = sp == &stack[1];
        while (sp > &stack[0]) dereferencepoint(sp--);
        return one;
    }
};

void passes(benchmark::State& state, const char* word) {
    Context c(ARGUMENTS[state.range(0)], word);
    bool ok = true;
    for (auto _ : state) ok = c.run() && ok;
    if (!ok) state.SkipWithError("no result");
}

void BM_ResultHit(benchmark::State& state) { passes(state, "RESULT"); }
void BM_Reevaluate(benchmark::State& state) { passes(state, "REEVALUATE"); }
BENCHMARK(BM_ResultHit)->DenseRange(0, 6);
BENCHMARK(BM_Reevaluate)->DenseRange(0, 6);

}  // namespace
