// One more holder of a value whose cells repeat nested values, taken and given
// back: a 1,600-cell vector whose every other cell holds the same 10,000-cell
// vector, whose every other cell holds the same 2-cell vector (the expanded
// tree has some 12 million cells, the value 11,602 cells of its own).
#include <benchmark/benchmark.h>

#include <cstring>

#include "runtime/refderef.h"
#include "runtime/value.h"
#include "benchvalues.h"

namespace {

// A nested cell holding v with counts of its own.
Cell nestedcell(const DataElement& v) {
    DataElement* sub = newsubarray();
    *sub = v;
    referencepoint(sub);
    Cell c;
    std::memset(static_cast<void*>(&c), 0, sizeof c);
    c.kind = KSUBARRAY;
    c.value.p[0] = sub;
    return c;
}

// n cells, the even ones holding `inner` (one count each), the odd ones integers.
DataElement alternating(uint32_t n, const DataElement& inner) {
    DataElement e = benchvalues::vectorof(n, HASINTEGER | STRUCTURED | ISSTRUCTURE);
    Cell sub = nestedcell(inner);
    for (uint32_t i = 0; i < n; ++i) {
        if (i % 2) setinteger(&e.data[i], i);
        else e.data[i] = sub;
    }
    e.depth = static_cast<int16_t>(inner.depth + 1);
    referencedataelems(e.data, n);
    dereferencedataelems(&sub, 1);
    return e;
}

void BM_SharedNestedHolder(benchmark::State& state) {
    DataElement leaf = benchvalues::integervector(2, [](uint32_t i) { return int64_t(i); });
    DataElement mid = alternating(10000, leaf);
    DataElement top = alternating(1600, mid);
    dereferencepoint(&leaf);
    dereferencepoint(&mid);
    for (auto _ : state) {
        DataElement copy = top;
        referencepoint(&copy);
        dereferencepoint(&copy);
    }
    dereferencepoint(&top);
}
BENCHMARK(BM_SharedNestedHolder)->Unit(benchmark::kMicrosecond);

}  // namespace
