// The count of the releases of storage under way, and the wait of a failed
// allocation for them. A mutex and a condition of the platform's threads,
// initialised statically: the allocator may fail (and wait) before any
// constructor has run, and neither takes storage.
#include "givingback.h"

#include <malloc.h>

#include <new>
#include <pthread.h>

namespace {

pthread_mutex_t guard = PTHREAD_MUTEX_INITIALIZER;
pthread_cond_t allback = PTHREAD_COND_INITIALIZER;
long underway = 0;  // releases counted and not yet ended, under guard
thread_local constinit bool releasing = false;

// The new-handler of the platform's operator new: it tries again once the
// storage under way is back or freed storage has been given back, and fails
// when neither made room.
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
    while (underway > 0) pthread_cond_wait(&allback, &guard);
    pthread_mutex_unlock(&guard);
    return waited;
}

bool makeroom() noexcept {
    const bool waited = awaitgivenback();
#ifdef OMBREL_SYSTEM_ALLOC
    // Its arenas keep freed storage; what the releases just freed too.
    const bool trimmed = ::malloc_trim(0) != 0;
    return waited || trimmed;
#else
    return waited;
#endif
}

void installnewhandler() { std::set_new_handler(waitorfail); }
