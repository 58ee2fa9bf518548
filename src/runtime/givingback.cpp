// The count of the releases of storage under way, and the wait of a failed
// allocation for them. A mutex and a condition of the platform's threads,
// initialised statically: the allocator may fail (and wait) before any
// constructor has run, and neither takes storage.
#include "givingback.h"

#include <malloc.h>
#include <unistd.h>

#include <cstdint>
#include <ctime>
#include <new>
#include <pthread.h>

#include "exception.h"

namespace {

pthread_mutex_t guard = PTHREAD_MUTEX_INITIALIZER;
pthread_cond_t allback = PTHREAD_COND_INITIALIZER;
long underway = 0;  // releases counted and not yet ended, under guard
thread_local constinit bool releasing = false;

// How long a wait sleeps at most before it looks for an interrupt again.
constexpr long LOOKNS = 5'000'000;

// The new-handler of the platform's operator new: it tries again once the
// storage under way is back or the heap's free top has been given back, and
// fails when neither made room.
void waitorfail() {
    if (!makeroom()) throw std::bad_alloc();
}

}  // namespace

GivingBack::GivingBack() : counted(true) {
    pthread_mutex_lock(&guard);
    ++underway;
    pthread_mutex_unlock(&guard);
}

void GivingBack::end() noexcept {
    if (!counted) return;
    counted = false;
    pthread_mutex_lock(&guard);
    if (--underway == 0) pthread_cond_broadcast(&allback);
    pthread_mutex_unlock(&guard);
}

Releasing::Releasing() noexcept : outer(releasing) { releasing = true; }
Releasing::~Releasing() { releasing = outer; }

bool awaitgivenback() noexcept {
    if (releasing) return false;
    pthread_mutex_lock(&guard);
    const bool waited = underway > 0;
    bool stopped = false;
    while (underway > 0) {
        // The signal's handler cannot wake the condition: the wait looks for
        // the interrupt it notes every few milliseconds (by the monotonic
        // clock, which a change of the time of day does not move).
        if (interrupt_stop.load(std::memory_order_relaxed) != 0) {
            stopped = true;
            break;
        }
        timespec until;
        clock_gettime(CLOCK_MONOTONIC, &until);
        until.tv_nsec += LOOKNS;
        if (until.tv_nsec >= 1'000'000'000) {
            until.tv_nsec -= 1'000'000'000;
            ++until.tv_sec;
        }
        pthread_cond_clockwait(&allback, &guard, CLOCK_MONOTONIC, &until);
    }
    pthread_mutex_unlock(&guard);
    return waited && !stopped;
}

bool makeroom() noexcept {
    const bool waited = awaitgivenback();
#ifdef OMBREL_SYSTEM_ALLOC
    // After an interrupt the work that asked is to stop: no trim, which may
    // take the kernel a while over the storage the releases freed.
    if (interrupt_stop.load(std::memory_order_relaxed) != 0) return false;
    // The heap's free top goes back to the system (what the releases just
    // freed with it); the room is made when the heap's end comes down.
    const uintptr_t end = reinterpret_cast<uintptr_t>(::sbrk(0));
    ::malloc_trim(0);
    const bool trimmed = reinterpret_cast<uintptr_t>(::sbrk(0)) < end;
    return waited || trimmed;
#else
    return waited;
#endif
}

void installnewhandler() { std::set_new_handler(waitorfail); }
