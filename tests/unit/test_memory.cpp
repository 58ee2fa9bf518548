// The process-wide allocator: size classes, alignment, realloc rules, the
// aligned entry points and many threads at once. Skipped when the platform's
// allocator is in use (sanitizer builds).
#include <gtest/gtest.h>
#include "capture.h"

#include <malloc.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

extern "C" void dumpstats() __attribute__((weak));

namespace {
namespace test_memory {

namespace {

bool ownallocator() { return dumpstats != nullptr; }

#define NEED_OWN_ALLOCATOR() \
    if (!ownallocator()) GTEST_SKIP() << "the platform allocator is in use"

// The size class written in the word in front of a block.
int classof(const void* p) {
    uint64_t w;
    std::memcpy(&w, reinterpret_cast<const void*>(reinterpret_cast<uintptr_t>(p) - 8), sizeof w);
    return static_cast<int>(w & 0xff);
}

bool aligned(const void* p, size_t a) { return reinterpret_cast<uintptr_t>(p) % a == 0; }

// Keeps the compiler from folding allocations away or judging their sizes.
void* volatile sink;
volatile size_t opaque;
size_t hide(size_t n) {
    opaque = n;
    return opaque;
}
void* m(size_t n) {
    void* p = std::malloc(hide(n));
    sink = p;
    return p;
}

TEST(Allocator, SizeClassesAndAlignment) {
    NEED_OWN_ALLOCATOR();
    struct Case {
        size_t request;
        int sizeclass;
    } cases[] = {
        {0, 4},  // the 8-byte class cannot hold its free-list link: 16 is the smallest
        {1, 4},     {8, 4},     {9, 5},       {24, 5},       {25, 6},
        {56, 6},    {57, 7},    {4088, 12},   {4089, 13},    {1u << 20, 21},
        {(1u << 20) - 8, 20},
    };
    for (const Case& c : cases) {
        void* p = m(c.request);
        ASSERT_NE(p, nullptr) << c.request;
        EXPECT_EQ(classof(p), c.sizeclass) << c.request;
        EXPECT_TRUE(aligned(p, 16)) << c.request;
        EXPECT_EQ(malloc_usable_size(p), (size_t{1} << c.sizeclass) - 8) << c.request;
        if (c.request) std::memset(p, 0x5a, c.request);
        std::free(p);
    }
}

TEST(Allocator, TooLargeAndOverflowingRequests) {
    NEED_OWN_ALLOCATOR();
    size_t limit = (size_t{1} << 63) - 8;
    EXPECT_EQ(m(limit + 1), nullptr);
    EXPECT_EQ(m(SIZE_MAX), nullptr);
    EXPECT_EQ(std::calloc(hide(SIZE_MAX / 2), 3), nullptr);
    EXPECT_EQ(reallocarray(nullptr, hide(SIZE_MAX / 2), 3), nullptr);
    void* out = nullptr;
    EXPECT_NE(posix_memalign(&out, 64, hide(SIZE_MAX - 10)), 0);
    // A request within the classes that the data segment cannot grow to.
    capturestderr();
    void* huge = m(size_t{1} << 61);
    std::string err = capturedstderr();
    EXPECT_EQ(huge, nullptr);
    EXPECT_EQ(err, "No more active memory available\n");
    // The allocator goes on working afterwards.
    void* p = m(100);
    EXPECT_NE(p, nullptr);
    std::free(p);
}

TEST(Allocator, FreedBlockIsReusedFirst) {
    NEED_OWN_ALLOCATOR();
    std::free(nullptr);
    void* a = m(200);
    void* b = m(200);
    uintptr_t was = reinterpret_cast<uintptr_t>(a);
    std::free(a);
    void* c = m(200);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(c), was);
    std::free(b);
    std::free(c);
}

TEST(Allocator, CallocClearsRecycledBlocks) {
    NEED_OWN_ALLOCATOR();
    char* p = static_cast<char*>(m(500));
    std::memset(p, 0xff, 500);
    uintptr_t was = reinterpret_cast<uintptr_t>(p);
    std::free(p);
    char* q = static_cast<char*>(std::calloc(50, 10));
    ASSERT_EQ(reinterpret_cast<uintptr_t>(q), was);
    for (size_t i = 0; i < malloc_usable_size(q); ++i) ASSERT_EQ(q[i], 0) << i;
    std::free(q);
}

// Every path of a zero-filled request: a recycled block (cleared whole) and a
// fresh one (only its link word was ever written), small, medium and large.
TEST(Allocator, CallocClearsFreshAndRecycledBlocks) {
    NEED_OWN_ALLOCATOR();
    for (size_t n : {size_t{24}, size_t{5000}, size_t{100000}, size_t{3} << 20}) {
        auto* p = static_cast<unsigned char*>(m(n));
        std::memset(p, 0xff, malloc_usable_size(p));
        uintptr_t recycled = reinterpret_cast<uintptr_t>(p);
        std::free(p);
        for (int round = 0; round < 2; ++round) {  // the recycled block, then a fresh one
            auto* q = static_cast<unsigned char*>(std::calloc(1, hide(n)));
            ASSERT_NE(q, nullptr);
            EXPECT_EQ(reinterpret_cast<uintptr_t>(q) == recycled, round == 0) << n;
            size_t u = malloc_usable_size(q);
            for (size_t i = 0; i < u; ++i) ASSERT_EQ(q[i], 0) << n << " round " << round << " byte " << i;
            std::memset(q, 0xee, u);
            sink = q;  // kept until the end, so that the next round gets a fresh block
            if (round == 1) std::free(p);
            p = q;
        }
        std::free(p);
    }
}

bool mapped(const void* p) {
    unsigned char v;
    void* page = reinterpret_cast<void*>(reinterpret_cast<uintptr_t>(p) & ~uintptr_t{4095});
    return mincore(page, 4096, &v) == 0;
}

// The flags the kernel shows for the mapping that holds p ("hg": offered to huge pages).
std::string vmflags(const void* p) {
    FILE* f = std::fopen("/proc/self/smaps", "r");
    if (!f) return "";
    uintptr_t a = reinterpret_cast<uintptr_t>(p);
    char line[512];
    bool inside = false;
    std::string flags;
    while (std::fgets(line, sizeof line, f)) {
        unsigned long lo, hi;
        if (std::sscanf(line, "%lx-%lx ", &lo, &hi) == 2) {
            inside = a >= lo && a < hi;
        } else if (inside && std::strncmp(line, "VmFlags:", 8) == 0) {
            flags = line + 8;
            break;
        }
    }
    std::fclose(f);
    return flags;
}

TEST(Allocator, LargeBlocksLieOnHugePages) {
    NEED_OWN_ALLOCATOR();
    constexpr size_t HUGE = size_t{1} << 21;
    struct Case {
        size_t request;
        int sizeclass;
        bool zero;
        bool untouched;  // a fresh mapping, zero-filled: calloc leaves its pages alone
    } cases[] = {
        {(size_t{1} << 20) + 1, 21, false, false},
        {(size_t{1} << 21) - 8, 21, true, false},
        {(size_t{1} << 21) - 7, 22, false, false},
        {size_t{40} << 20, 26, true, true},  // a class no other test takes
    };
    for (const Case& c : cases) {
        auto* p = static_cast<unsigned char*>(c.zero ? std::calloc(1, hide(c.request)) : m(c.request));
        ASSERT_NE(p, nullptr) << c.request;
        if (c.untouched) {
            std::vector<unsigned char> resident(c.request / 4096);
            ASSERT_EQ(mincore(p + 64, c.request, resident.data()), 0);
            EXPECT_EQ(std::count(resident.begin(), resident.end(), 1), 0) << c.request;
        }
        EXPECT_EQ(classof(p), c.sizeclass) << c.request;
        // The usable area starts 64 bytes before a 2 MiB boundary (room for a header).
        EXPECT_TRUE(aligned(p + 64, HUGE)) << c.request;
        EXPECT_EQ(malloc_usable_size(p), (size_t{1} << c.sizeclass) - 8);
        // Offered to huge pages (where the kernel shows the flags).
        std::string flags = vmflags(p + 64);
        if (!flags.empty()) {
            EXPECT_NE(flags.find(" hg"), std::string::npos) << c.request << ":" << flags;
        }
        p[0] = 1;
        p[malloc_usable_size(p) - 1] = 2;
        void* q = m(c.request);  // a neighbour, so that a reuse below is not by chance
        std::free(p);
        void* r = m(c.request);
        EXPECT_EQ(r, p) << "a freed large block is kept and handed out again";
        std::free(q);
        std::free(r);
    }
}

// Freed large blocks are kept while they take at most 1 GiB together; the
// largest go back to the system first. Only address space is used here.
TEST(Allocator, FreedLargeBlocksAreKeptWithinABound) {
    NEED_OWN_ALLOCATOR();
    constexpr size_t MiB = size_t{1} << 20;
    size_t sizes[] = {256 * MiB, 512 * MiB, 256 * MiB, 128 * MiB, 512 * MiB, 2048 * MiB, 64 * MiB};
    std::vector<void*> blocks;
    for (size_t n : sizes) {
        blocks.push_back(m(n - 8));
        ASSERT_NE(blocks.back(), nullptr);
    }
    for (void* p : blocks) std::free(p);
    size_t kept = 0;
    for (size_t k = 0; k < blocks.size(); ++k)
        if (mapped(blocks[k])) kept += sizes[k];
    EXPECT_LE(kept, 1024 * MiB);
    EXPECT_GE(kept, 512 * MiB);
    EXPECT_FALSE(mapped(blocks[5])) << "a block larger than the bound is given back at once";
    EXPECT_TRUE(mapped(blocks[6])) << "the smallest, freed last, is kept";
    // Kept blocks are handed out again as they are.
    for (size_t k = 0; k < blocks.size(); ++k) {
        if (!mapped(blocks[k])) continue;
        void* p = m(sizes[k] - 8);
        EXPECT_NE(std::find(blocks.begin(), blocks.end(), p), blocks.end()) << sizes[k];
        std::free(p);
    }
}

// A request that no storage can hold gives back to the system every freed
// large block kept for reuse before it fails; blocks freed after it are kept
// again as before.
TEST(Allocator, AFailedRequestGivesBackTheFreedLargeBlocks) {
    NEED_OWN_ALLOCATOR();
    constexpr size_t MiB = size_t{1} << 20;
    std::vector<void*> blocks;
    for (size_t n : {2 * MiB, 2 * MiB, 16 * MiB, 256 * MiB}) {
        blocks.push_back(m(n - 8));
        ASSERT_NE(blocks.back(), nullptr);
    }
    for (void* p : blocks) std::free(p);
    for (void* p : blocks) ASSERT_TRUE(mapped(p)) << "kept for reuse";
    capturestderr();
    void* huge = m(size_t{1} << 61);
    capturedstderr();
    EXPECT_EQ(huge, nullptr);
    for (void* p : blocks) EXPECT_FALSE(mapped(p)) << "still kept after a failed request";
    void* again = m(16 * MiB - 8);
    ASSERT_NE(again, nullptr);
    std::free(again);
    EXPECT_TRUE(mapped(again)) << "a block freed afterwards is kept again";
}

// Failed requests give back the kept blocks while other threads take, fill
// and free large blocks: a block handed out is never given back under its
// holder, nor handed out twice.
TEST(Allocator, FailedRequestsWhileOtherThreadsTakeLargeBlocks) {
    NEED_OWN_ALLOCATOR();
    constexpr int THREADS = 3;
    constexpr int ROUNDS = 400;
    std::atomic<bool> stop{false};
    std::atomic<int> bad{0};
    capturestderr();
    std::thread failing([&] {
        while (!stop.load()) {
            if (m(size_t{1} << 61)) ++bad;
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
    });
    std::vector<std::thread> ts;
    for (int t = 0; t < THREADS; ++t) {
        ts.emplace_back([t, &bad] {
            const auto mark = static_cast<unsigned char>(t + 1);
            uint32_t seed = 777u + static_cast<uint32_t>(t);
            std::vector<std::pair<unsigned char*, size_t>> live;
            for (int i = 0; i < ROUNDS; ++i) {
                seed = seed * 1103515245u + 12345u;
                // 2 to 16 MiB: classes 21 to 24, on and off the kept lists.
                const size_t n = (size_t{2} << 20) + (seed >> 8) % (size_t{14} << 20);
                auto* p = static_cast<unsigned char*>(std::malloc(n));
                if (!p) {
                    ++bad;
                    continue;
                }
                // The first and last page of each block: enough to meet a
                // block unmapped or shared.
                std::memset(p, mark, 4096);
                std::memset(p + n - 4096, mark, 4096);
                live.emplace_back(p, n);
                if (live.size() > 4) {
                    auto [q, k] = live.front();
                    if (q[0] != mark || q[4095] != mark || q[k - 4096] != mark || q[k - 1] != mark) ++bad;
                    std::free(q);
                    live.erase(live.begin());
                }
            }
            for (auto [q, k] : live) std::free(q);
        });
    }
    for (auto& t : ts) t.join();
    stop = true;
    failing.join();
    capturedstderr();
    EXPECT_EQ(bad.load(), 0);
}

// A block of the given class filled with a pattern.
unsigned char* blockofclass(int sizeclass) {
    size_t usable = (size_t{1} << sizeclass) - 8;
    auto* p = static_cast<unsigned char*>(m(usable));
    EXPECT_EQ(classof(p), sizeclass);
    for (size_t i = 0; i < usable; ++i) p[i] = static_cast<unsigned char>(i * 7 + 3);
    return p;
}

TEST(Allocator, ReallocKeepsShrinksAndGrowsByClass) {
    NEED_OWN_ALLOCATOR();
    struct Case {
        int fromclass;
        size_t newsize;
        bool same;      // the block is kept
        int toclass;    // the class it ends in
        size_t copied;  // bytes whose pattern must survive
    } cases[] = {
        {12, 10, true, 12, 10},
        {5, 24, true, 5, 24},
        {5, 25, false, 6, 24},
        {20, 102400, false, 17, 102400},   // not above L/8 = 131072
        {20, 204800, true, 20, 204800},
        {20, 131073, true, 20, 131073},
        {14, 512, false, 10, 512},         // L/32 = 512 is not above
        {14, 513, true, 14, 513},
        {17, 8192, false, 14, 8192},       // L/16 = 8192
        {23, (size_t{1} << 23) / 4, false, 22, (size_t{1} << 23) / 4},
        {25, (size_t{1} << 25) / 2 + 1, true, 25, 64},
        {25, (size_t{1} << 25) / 2, false, 25, 64},
    };
    for (const Case& c : cases) {
        unsigned char* p = blockofclass(c.fromclass);
        auto* q = static_cast<unsigned char*>(std::realloc(p, c.newsize));
        ASSERT_NE(q, nullptr);
        EXPECT_EQ(q == p, c.same) << c.fromclass << " -> " << c.newsize;
        EXPECT_EQ(classof(q), c.toclass) << c.fromclass << " -> " << c.newsize;
        EXPECT_TRUE(aligned(q, 16));
        for (size_t i = 0; i < c.copied; ++i)
            ASSERT_EQ(q[i], static_cast<unsigned char>(i * 7 + 3)) << c.fromclass << " byte " << i;
        std::free(q);
    }
    void* r = std::realloc(nullptr, 100);
    EXPECT_EQ(classof(r), 7);
    std::free(r);
}

TEST(Allocator, AlignedEntryPoints) {
    NEED_OWN_ALLOCATOR();
    for (size_t a : {size_t{8}, size_t{16}, size_t{32}, size_t{64}, size_t{256}, size_t{4096}, size_t{65536}}) {
        for (size_t n : {size_t{0}, size_t{1}, size_t{100}, size_t{5000}}) {
            void* p = nullptr;
            ASSERT_EQ(posix_memalign(&p, a, n), 0);
            EXPECT_TRUE(aligned(p, a)) << a << " " << n;
            EXPECT_GE(malloc_usable_size(p), n);
            std::memset(p, 1, n);
            std::free(p);

            void* q = aligned_alloc(a, n);
            ASSERT_NE(q, nullptr);
            EXPECT_TRUE(aligned(q, a));
            std::memset(q, 2, n);
            // Growing an aligned block keeps its contents.
            auto* r = static_cast<unsigned char*>(std::realloc(q, n + 10000));
            ASSERT_NE(r, nullptr);
            for (size_t i = 0; i < n; ++i) ASSERT_EQ(r[i], 2);
            std::free(r);
        }
    }
    void* bad = nullptr;
    EXPECT_EQ(posix_memalign(&bad, 24, 10), EINVAL);
    EXPECT_EQ(posix_memalign(&bad, 4, 10), EINVAL);
    EXPECT_EQ(aligned_alloc(48, 10), nullptr);

    void* v = valloc(10);
    EXPECT_TRUE(aligned(v, 4096));
    std::free(v);
    void* pv = pvalloc(10);
    EXPECT_TRUE(aligned(pv, 4096));
    EXPECT_GE(malloc_usable_size(pv), 4096u);
    std::free(pv);
    void* ma = memalign(48, 10);  // rounded up to 64
    EXPECT_TRUE(aligned(ma, 64));
    std::free(ma);
    EXPECT_EQ(malloc_usable_size(nullptr), 0u);
}

TEST(Allocator, NewAndDeleteGoThroughIt) {
    NEED_OWN_ALLOCATOR();
    auto* p = new char[100];
    EXPECT_EQ(classof(p), 7);
    delete[] p;
    struct alignas(64) Wide {
        char c[64];
    };
    auto* w = new Wide;
    EXPECT_TRUE(aligned(w, 64));
    delete w;
    std::string s(3000, 'x');
    EXPECT_EQ(classof(s.data()), 12);
}

TEST(Allocator, ManyThreadsNeverShareABlock) {
    NEED_OWN_ALLOCATOR();
    constexpr int THREADS = 8;
    constexpr int ROUNDS = 20000;
    std::vector<std::vector<void*>> kept(THREADS);
    std::atomic<int> bad{0};
    std::vector<std::thread> ts;
    for (int t = 0; t < THREADS; ++t) {
        ts.emplace_back([t, &kept, &bad] {
            std::vector<std::pair<unsigned char*, size_t>> live;
            uint32_t seed = 12345u + static_cast<uint32_t>(t);
            for (int i = 0; i < ROUNDS; ++i) {
                seed = seed * 1103515245u + 12345u;
                size_t n = (seed >> 8) % 3000;
                unsigned char* p;
                switch ((seed >> 4) % 4) {
                    case 0: p = static_cast<unsigned char*>(std::calloc(1, n)); break;
                    case 1: p = static_cast<unsigned char*>(aligned_alloc(64, n)); break;
                    default: p = static_cast<unsigned char*>(std::malloc(n)); break;
                }
                if (!p || reinterpret_cast<uintptr_t>(p) % 16) ++bad;
                std::memset(p, t + 1, n);
                live.emplace_back(p, n);
                if ((seed >> 20) % 3 == 0) {
                    auto [q, k] = live[(seed >> 12) % live.size()];
                    for (size_t j = 0; j < k; ++j)
                        if (q[j] != t + 1) { ++bad; break; }
                    size_t grow = k + (seed >> 24);
                    auto* r = static_cast<unsigned char*>(std::realloc(q, grow));
                    for (size_t j = 0; j < k; ++j)
                        if (r[j] != t + 1) { ++bad; break; }
                    std::memset(r, t + 1, grow);
                    for (auto& e : live)
                        if (e.first == q) e = {r, grow};
                }
                if (live.size() > 64) {
                    auto [q, k] = live.front();
                    for (size_t j = 0; j < k; ++j)
                        if (q[j] != t + 1) { ++bad; break; }
                    std::free(q);
                    live.erase(live.begin());
                }
            }
            for (auto& e : live) kept[t].push_back(e.first);
        });
    }
    for (auto& t : ts) t.join();
    EXPECT_EQ(bad.load(), 0);
    std::set<void*> all;
    size_t total = 0;
    for (auto& v : kept) {
        total += v.size();
        all.insert(v.begin(), v.end());
    }
    EXPECT_EQ(all.size(), total);
    for (auto& v : kept)
        for (void* p : v) std::free(p);
}

TEST(Allocator, ForkWhileAnotherThreadAllocates) {
    NEED_OWN_ALLOCATOR();
    std::atomic<bool> stop{false};
    std::thread busy([&] {
        while (!stop) {
            void* p = std::malloc(64);
            sink = p;
            std::free(p);
        }
    });
    int stuck = 0;
    for (int i = 0; i < 50; ++i) {
        pid_t child = fork();
        if (child == 0) {
            alarm(2);  // a child locked out of the allocator would hang
            void* p = std::malloc(100);
            std::free(p);
            _exit(p ? 0 : 1);
        }
        int status = 0;
        waitpid(child, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            ++stuck;
            break;
        }
    }
    stop = true;
    busy.join();
    EXPECT_EQ(stuck, 0);
}

}  // namespace

}  // namespace test_memory
}  // namespace
