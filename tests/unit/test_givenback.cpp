// Storage being given back by a thread of its own: an allocation that finds
// no room while it is under way waits for it and tries again, on whichever
// thread it fails; one made while the thread hands storage aside or gives it
// back does not wait (it would wait for itself). Either first gives back the
// freed storage that the allocator keeps for reuse. An interrupt ends the
// wait, and a request that cannot be met fails after one retry. The cases of
// allocations run in a child process under a limit of the address space that
// holds one large block but not two; they are skipped in the sanitizer
// builds, which cannot run under such a limit.
#include <gtest/gtest.h>

#include <malloc.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "heldrelease.h"
#include "runtime/exception.h"
#include "runtime/givingback.h"
#include "runtime/value.h"
#include "session.h"

namespace {
namespace test_givenback {

namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool SANITIZED = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool SANITIZED = true;
#else
constexpr bool SANITIZED = false;
#endif
#else
constexpr bool SANITIZED = false;
#endif

// 1.5 GB: a block of 2 GiB, above what either allocator keeps for reuse once
// it is freed.
constexpr size_t LARGE = size_t{1536} << 20;

// The process's address space in bytes.
size_t addressspace() {
    FILE* f = std::fopen("/proc/self/status", "r");
    if (!f) return 0;
    char line[256];
    size_t kb = 0;
    while (std::fgets(line, sizeof line, f))
        if (std::sscanf(line, "VmSize: %zu kB", &kb) == 1) break;
    std::fclose(f);
    return kb * 1024;
}

// A block of n bytes by the way the machine takes its storage: a counted
// block (error 27 when none can be had: null here), or operator new.
enum class Way { counted, cxx };
void* take(Way way, size_t n = LARGE) {
    if (way == Way::cxx) return new (std::nothrow) char[n];
    try {
        return newblock(n);
    } catch (const Unwind&) {
        return nullptr;
    }
}
void give(Way way, void* p) {
    if (way == Way::cxx) delete[] static_cast<char*>(p);
    else freeblock(p);
}

// What a release gives back: one large block, or the pieces of a reading
// (blocks of 2 MiB, 960 MiB in all), which Ombrel's allocator keeps for reuse
// once they are freed; an allocation that finds no room gives them back to
// the system.
enum class Held { block, pieces };
constexpr size_t PIECE = (size_t{1} << 21) - 64;
constexpr size_t PIECES = 480;

// The blocks of what, none when they cannot all be had.
std::vector<void*> hold(Way way, Held what) {
    std::vector<void*> blocks;
    const size_t count = what == Held::pieces ? PIECES : 1;
    for (size_t k = 0; k < count; ++k) {
        void* p = take(way, what == Held::pieces ? PIECE : LARGE);
        if (!p) {
            for (void* q : blocks) give(way, q);
            return {};
        }
        blocks.push_back(p);
    }
    return blocks;
}

// Runs check() in a child process under a limit of the address space that
// leaves room for one large block and a few threads' stacks; the child's
// exit status (0: it held).
template <typename Check>
int underlimit(Check check) {
    const pid_t child = ::fork();
    if (child == 0) {
        ::alarm(60);  // a wait that never ends
        installnewhandler();
        const size_t room = addressspace() + (size_t{2} << 30) + (size_t{256} << 20);
        const rlimit limit{room, room};
        if (::setrlimit(RLIMIT_AS, &limit) != 0) ::_exit(3);
        ::_exit(check());
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
}

TEST(GivenBack, AFailedAllocationWaitsForTheStorageUnderWay) {
    if (SANITIZED) GTEST_SKIP() << "a sanitizer build cannot run under a limit of the address space";
    // The way storage is taken, what is given back, and whether the
    // allocation that fails is made on the thread that handed the storage
    // aside or on another one (a coprocessor's).
    for (Way way : {Way::counted, Way::cxx}) {
        for (Held what : {Held::block, Held::pieces}) {
            for (bool elsewhere : {false, true}) {
                const int status = underlimit([&] {
                    std::vector<void*> first = hold(way, what);
                    if (first.empty()) return 4;
                    // With the first storage held, no large block fits.
                    GivingBack underway;
                    std::thread release([&, counted = std::move(underway)]() mutable {
                        Releasing releasing;
                        std::this_thread::sleep_for(std::chrono::milliseconds(300));
                        for (void* p : first) give(way, p);
                        counted.end();
                    });
                    void* second = nullptr;
                    if (elsewhere) {
                        std::thread other([&] { second = take(way); });
                        other.join();
                    } else {
                        second = take(way);
                    }
                    release.join();
                    if (!second) return 5;
                    give(way, second);
                    return 0;
                });
                EXPECT_EQ(status, 0) << "way " << int(way) << (what == Held::pieces ? ", pieces" : ", one block")
                                     << (elsewhere ? ", another thread" : ", this thread")
                                     << (status == 5 ? ": no room after the storage came back" : "");
            }
        }
    }
}

// With nothing under way, an allocation that finds no room gives back the
// freed blocks that the allocator keeps (a block of 1 GiB here) and takes
// their room; so does one on a thread that is releasing, which does not wait.
TEST(GivenBack, AFailedAllocationGivesBackTheFreedBlocksKept) {
    if (SANITIZED) GTEST_SKIP() << "a sanitizer build cannot run under a limit of the address space";
    constexpr size_t KEPT = size_t{768} << 20;
    for (Way way : {Way::counted, Way::cxx}) {
        for (bool releasing : {false, true}) {
            const int status = underlimit([&] {
                void* first = take(way, KEPT);
                if (!first) return 4;
                give(way, first);
                std::optional<GivingBack> held;
                std::optional<Releasing> marked;
                if (releasing) {
                    held.emplace();
                    marked.emplace();
                }
                void* second = take(way);
                if (!second) return 5;
                give(way, second);
                return 0;
            });
            EXPECT_EQ(status, 0) << "way " << int(way) << (releasing ? ", releasing" : "")
                                 << (status == 5 ? ": no room for the large block" : "");
        }
    }
}

TEST(GivenBack, NoWaitWhileReleasingOrWithNothingUnderWay) {
    if (SANITIZED) GTEST_SKIP() << "a sanitizer build cannot run under a limit of the address space";
    for (Way way : {Way::counted, Way::cxx}) {
        const int status = underlimit([&] {
            void* first = take(way);
            if (!first) return 4;
            // Nothing under way: the second block fails at once.
            if (void* p = take(way)) {
                give(way, p);
                return 5;
            }
            // A release under way that this thread holds: it fails at once
            // as well while the thread is releasing (the alarm ends a wait).
            GivingBack held;
            Releasing releasing;
            if (void* p = take(way)) {
                give(way, p);
                return 6;
            }
            give(way, first);
            return 0;
        });
        EXPECT_EQ(status, 0) << "way " << int(way);
    }
}

// An interrupt ends the wait for the storage under way at once: the wait
// itself, and a failed allocation's wait, which then fails (each way the
// machine takes storage; the work that made it stops with the interrupt).
TEST(GivenBack, AnInterruptEndsTheWait) {
    {
        HeldRelease release;
        LaterInterrupt interrupt;
        const bool back = awaitgivenback();
        EXPECT_FALSE(release.ended) << "the wait lasted until the release ended";
        EXPECT_FALSE(back);
    }
    if (SANITIZED) GTEST_SKIP() << "a sanitizer build cannot run under a limit of the address space";
    for (Way way : {Way::counted, Way::cxx}) {
        const int status = underlimit([&] {
            std::vector<void*> first = hold(way, Held::block);
            if (first.empty()) return 4;
            deferreport = 1;  // the interrupt unwinds without its report
            bool ended = false;
            void* second = nullptr;
            {
                HeldRelease release(std::chrono::seconds(5), [&] { give(way, first[0]); });
                LaterInterrupt interrupt;
                second = take(way);
                ended = release.ended;
            }
            if (second) {
                give(way, second);
                return 5;
            }
            return ended ? 6 : 0;
        });
        EXPECT_EQ(status, 0) << "way " << int(way)
                             << (status == 5 || status == 6 ? ": the allocation waited for the release" : "");
    }
}

// The free address space of a process under a limit, taken but for `slack`
// bytes: mapped without access (which takes no storage), and what the
// allocators can still hand out within the space they hold (the platform's
// other arenas; Ombrel's allocator gives back the freed large blocks it
// keeps when it finds no room, and that room is taken too) in blocks of 64
// KiB. unmap() gives it all back.
class FullAddressSpace {
public:
    explicit FullAddressSpace(size_t slack) {
        maps.reserve(4096);
        blocks.reserve(size_t{1} << 16);
        for (size_t size = size_t{1} << 30; size >= (size_t{64} << 10) && maps.size() < maps.capacity();) {
            void* p = ::mmap(nullptr, size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
            if (p == MAP_FAILED) size /= 2;
            else maps.emplace_back(p, size);
        }
        {
            Releasing noted;  // an allocation that fails here does not wait
            while (blocks.size() < blocks.capacity()) {
                void* p = std::malloc(size_t{64} << 10);
                if (!p) break;
                blocks.push_back(p);
            }
        }
        // The slack from the end of the smallest mappings (a whole number
        // of pages: every mapping is).
        for (size_t freed = 0; freed < slack && !maps.empty();) {
            auto& [p, size] = maps.back();
            const size_t part = std::min(size, slack - freed);
            ::munmap(static_cast<char*>(p) + (size - part), part);
            freed += part;
            size -= part;
            if (size == 0) maps.pop_back();
        }
    }
    void unmap() {
        for (const auto& [p, size] : maps) ::munmap(p, size);
        maps.clear();
        for (void* p : blocks) std::free(p);
        blocks.clear();
    }

private:
    std::vector<std::pair<void*, size_t>> maps;
    std::vector<void*> blocks;
};

// An interrupt that ends the wait of an allocation for the storage under way
// stops the sentence with the interrupt's report alone, never 27, whichever
// way the storage is asked for: a counted block, the reallocation of one
// (RESHAPE; and the fill of a shaped literal, where the translation is
// dropped and the interrupt left to whoever translates, the prompt), and
// operator new (the text that EXECUTE gathers). Each in a child process
// whose address space is full but for a few MB, with a release under way
// that would give it back.
class InterruptedWait : public SessionTest {};

TEST_F(InterruptedWait, TheInterruptIsReportedAloneNot27) {
    if (SANITIZED) GTEST_SKIP() << "a sanitizer build cannot run under a limit of the address space";
    struct Case {
        const char* way;
        const char* before;  // a sentence that makes what the case's sentence needs
        const char* sentence;
        bool translated;  // the allocation is the translation's
    };
    const Case cases[] = {
        {"a counted block", nullptr, "25000000 INTERVAL SHAPE .", false},
        {"a reallocation", nullptr, "1 2 CATENATE (25000000) RESHAPE SHAPE .", false},
        {"a shaped literal's reallocation", nullptr, "(1)[25000000] SHAPE .", true},
        {"operator new", "'x' (8000000) RESHAPE .", "EXECUTE .", false},
    };
    for (const Case& c : cases) {
        const pid_t child = ::fork();
        if (child == 0) {
            ::alarm(60);
            installnewhandler();
            const size_t room = addressspace() + (size_t{1} << 30);
            const rlimit limit{room, room};
            if (::setrlimit(RLIMIT_AS, &limit) != 0) ::_exit(3);
            if (c.before) {
                run(c.before);
                if (!err.empty()) ::_exit(7);
            }
            std::vector<DataElement> programme(TRANSLATIONRECORDS);
            std::optional<FullAddressSpace> full;
            HeldRelease release(std::chrono::seconds(20), [&] { full->unmap(); });
            InterruptInTheWait interrupt(::gettid());
            full.emplace(size_t{4} << 20);
            interrupt.arm();
            bool reported;
            if (c.translated) {
                const char* cursor = c.sentence;
                HeldInterrupts held(HOLDPROMPT);
                capturestdout();
                capturestderr();
                const int written = fill(programme.data(), scope, quads[0], nullptr, &cursor, 0);
                out = capturedstdout();
                err = capturedstderr();
                // Dropped, the interrupt kept for the prompt's report.
                reported = written <= 0 && interrupt_pending.load() != 0 && out.empty();
            } else {
                run(c.sentence);
                reported = out.find("** User interrupt. **") != std::string::npos;
            }
            if (!interrupt.slept) ::_exit(4);
            if (err.find("27 - ") != std::string::npos) ::_exit(5);
            ::_exit(reported ? 0 : 6);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
        EXPECT_EQ(code, 0) << c.way << (code == 4   ? ": the allocation did not wait"
                                        : code == 5 ? ": 27 was reported"
                                        : code == 6 ? ": the interrupt was not reported"
                                                    : "");
    }
}

#ifdef OMBREL_SYSTEM_ALLOC
// The platform allocator's heap with a free chunk of whole pages that a trim
// can only advise the kernel to drop: the trim then reports storage given
// back on every call. A chunk freed between two blocks kept stays inside the
// heap unless those came from elsewhere than the heap's top (free chunks
// that they used up): the heap is tried until the trim reports it. (The C
// library's own entry points: under a sanitizer, malloc is the sanitizer's.)
extern "C" void* __libc_malloc(size_t);
extern "C" void __libc_free(void*);
struct AdvisedChunk {
    static constexpr size_t CHUNK = size_t{64} << 10;
    static constexpr int KEEP = 16;
    AdvisedChunk() {
        while (kept < KEEP && !advisedonly()) {
            around[kept++] = __libc_malloc(CHUNK);
            void* chunk = __libc_malloc(CHUNK);
            around[kept++] = __libc_malloc(CHUNK);
            __libc_free(chunk);
        }
    }
    ~AdvisedChunk() {
        for (int k = 0; k < kept; ++k) __libc_free(around[k]);
    }
    // Once the heap's free top is given back, a trim still reports storage.
    static bool advisedonly() {
        ::malloc_trim(0);
        return ::malloc_trim(0) == 1;
    }
    void* around[KEEP] = {};
    int kept = 0;
};
#endif

// With nothing under way and nothing given back, no room is made: an
// allocation that cannot be met is tried once more and fails, and the
// new-handler of the platform's operator new gives up at its first call.
TEST(GivenBack, ARequestThatCannotBeMetFailsAfterOneRetry) {
#ifdef OMBREL_SYSTEM_ALLOC
    AdvisedChunk advised;
    ASSERT_TRUE(AdvisedChunk::advisedonly()) << "the trim reports nothing: the case would not show the fault";
#endif
    EXPECT_FALSE(makeroom());

    // A hundred tries end a retry that would go on for ever.
    static char met;
    int tries = 0;
    void* p = allocatedwaiting([&]() -> void* { return ++tries > 100 ? &met : nullptr; });
    EXPECT_EQ(p, nullptr);
    EXPECT_LE(tries, 2);

    const std::new_handler previous = std::get_new_handler();
    installnewhandler();
    const std::new_handler handler = std::get_new_handler();
    int calls = 0;
    bool failed = false;
    while (!failed && calls < 100) {
        ++calls;
        try {
            handler();
        } catch (const std::bad_alloc&) {
            failed = true;
        }
    }
    std::set_new_handler(previous);
    EXPECT_TRUE(failed);
    EXPECT_EQ(calls, 1);
}

}  // namespace

}  // namespace test_givenback
}  // namespace
