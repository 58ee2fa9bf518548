// The wall clock and the shared time stamps.
#include "clock.h"

#include <sys/time.h>

double tval = 0;
double prevtime = 0;
uint8_t performance = 0;

double wallclock() {
    struct timeval tv;
    gettimeofday(&tv, nullptr);
    return double(tv.tv_sec) + double(tv.tv_usec) * 1e-6;
}
