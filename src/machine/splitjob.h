// The main thread's own share of a job it has just posted to the coprocessors.
#pragma once

#include "../runtime/exception.h"

// Runs `slice` (the main thread's own slice of the posted job) with error
// reports deferred, so that the job gives at most one report, made after every
// slice has been collected. Returns 0, or the code of the error that stopped
// the slice (27 for a failure that is not an unwinding error, 991 for an
// unwinding without a code). The caller's deferreport is restored on every path.
template <class Slice>
int ownslice(Slice&& slice) {
    const int saved = deferreport;
    deferreport = 1;
    int err = 0;
    try {
        slice();
    } catch (const Unwind& u) {
        err = u.code ? u.code : 991;
    } catch (...) {
        err = 27;
    }
    deferreport = saved;
    return err;
}
