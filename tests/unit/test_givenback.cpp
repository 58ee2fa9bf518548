// Storage being given back by a thread of its own: an allocation that finds
// no room while it is under way waits for it and tries again, on whichever
// thread it fails; one made while the thread hands storage aside or gives it
// back does not wait (it would wait for itself). Each case runs in a child
// process under a limit of the address space that holds one large block but
// not two. Skipped in the sanitizer builds, which cannot run under such a
// limit.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <new>
#include <thread>

#include "runtime/exception.h"
#include "runtime/givingback.h"
#include "runtime/value.h"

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

// A large block by the way the machine takes its storage: a counted block
// (error 27 when none can be had: null here), or operator new.
enum class Way { counted, cxx };
void* take(Way way) {
    if (way == Way::cxx) return new (std::nothrow) char[LARGE];
    try {
        return newblock(LARGE);
    } catch (const Unwind&) {
        return nullptr;
    }
}
void give(Way way, void* p) {
    if (way == Way::cxx) delete[] static_cast<char*>(p);
    else freeblock(p);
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
    // The way storage is taken, and whether the allocation that fails is
    // made on the thread that handed the storage aside or on another one
    // (a coprocessor's).
    for (Way way : {Way::counted, Way::cxx}) {
        for (bool elsewhere : {false, true}) {
            const int status = underlimit([&] {
                void* first = take(way);
                if (!first) return 4;
                // With the first block held, no second one fits.
                GivingBack underway;
                std::thread release([&, counted = std::move(underway)]() mutable {
                    Releasing releasing;
                    std::this_thread::sleep_for(std::chrono::milliseconds(300));
                    give(way, first);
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
            EXPECT_EQ(status, 0) << "way " << int(way) << (elsewhere ? ", another thread" : ", this thread")
                                 << (status == 5 ? ": no room after the storage came back" : "");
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

}  // namespace
