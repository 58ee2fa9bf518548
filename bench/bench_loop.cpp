// A LOOP of 1,000,000 passes over a dyadic user function that adds the pass
// counter to an accumulator: the cost of one call of a user function (frame,
// nested level, FUNCTIONEND) together with one ADD of two integer scalars.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "machine/machine.h"
#include "runtime/refderef.h"
#include "runtime/value.h"
#include "translator/fill.h"
#include "translator/symtab.h"

namespace {

constexpr int64_t PASSES = 1000000;

struct Context {
    HashTable* table;
    Scope* scope;
    std::vector<DataElement> programme = std::vector<DataElement>(TRANSLATIONRECORDS);
    Context() {
        initquads();
        table = makehashtab();
        scope = makemeaning(table);
        const char* text = "0 1000000 DYADIC + ; LOOP .";
        fill(programme.data(), scope, quads[0], nullptr, &text, 0);
    }
    ~Context() { cleanup(programme.data()); }
    // Runs the sentence as a nested level on an empty stack; returns the sum.
    int64_t run() {
        DataElement* sp = machine(programme.data(), scope, &stack[1], &stack[1], &stack[0], quads[0], 1, 0);
        const int64_t sum = sp == &stack[1] && stack[1].data ? stack[1].data[0].value.i[0] : -1;
        while (sp > &stack[0]) dereferencepoint(sp--);
        return sum;
    }
};

void BM_LoopOfUserFunction(benchmark::State& state) {
    Context c;
    int64_t sum = 0;
    for (auto _ : state) sum = c.run();
    if (sum != PASSES * (PASSES + 1) / 2) state.SkipWithError("wrong sum");
    state.counters["per_pass"] =
        benchmark::Counter(double(state.iterations()) * double(PASSES), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_LoopOfUserFunction)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
