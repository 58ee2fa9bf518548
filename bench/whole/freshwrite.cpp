// The floor of whole-process timings: a plain loop that writes N 40-byte
// records into fresh memory, on small pages or offered to huge pages (as the
// interpreter's allocator offers its large blocks). With BLOCKS, it writes that
// many such blocks one after another (all kept, as a sentence keeps its
// operands) and times only the last: the floor of a kernel whose result block
// comes after its operand's. Prints the milliseconds.
//
//   freshwrite N small|huge [BLOCKS]
#include <sys/mman.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

struct Record {
    int64_t a, b, c, d, e;
};
static_assert(sizeof(Record) == 40);

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: freshwrite N small|huge [BLOCKS]\n");
        return 2;
    }
    const size_t n = std::strtoull(argv[1], nullptr, 10);
    const bool huge = std::strcmp(argv[2], "huge") == 0;
    const long blocks = argc == 4 ? std::strtol(argv[3], nullptr, 10) : 1;
    if (blocks < 1) return 2;
    const size_t align = size_t{1} << 21, bytes = n * sizeof(Record);
    double last = 0;
    for (long k = 0; k < blocks; ++k) {
        auto t0 = std::chrono::steady_clock::now();
        void* m = mmap(nullptr, bytes + align, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (m == MAP_FAILED) return 1;
        auto* r = reinterpret_cast<Record*>((reinterpret_cast<uintptr_t>(m) + align - 1) & ~(align - 1));
        if (huge) madvise(r, bytes, MADV_HUGEPAGE);
        for (size_t i = 0; i < n; ++i) r[i] = Record{int64_t(i), 0, 0, 0, 0};
        asm volatile("" : : "r"(r) : "memory");
        auto t1 = std::chrono::steady_clock::now();
        last = std::chrono::duration<double, std::milli>(t1 - t0).count();
    }
    std::printf("%.1f\n", last);
    return 0;
}
