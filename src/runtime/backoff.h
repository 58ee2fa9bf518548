// Waiting for another thread to set or give back a flag, a try at a time.
#pragma once

#include <sched.h>

// One wait between two tries: a short spin for the first tries, then the
// processor is given up, since the thread waited for may not be running.
inline void backoff(int tries) {
#if defined(__x86_64__) || defined(__i386__)
    if (tries < 128) {
        __builtin_ia32_pause();
        return;
    }
#endif
    sched_yield();
}
