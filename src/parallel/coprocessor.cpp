// Coprocessor threads and the job protocol: slice bounds, publishing, the
// thread loop with its dispatch, and the join.
#include "coprocessor.h"

#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>

#include "../runtime/exception.h"
#include "../runtime/instructions.h"
#include "../runtime/numbers.h"
#include "../runtime/refderef.h"
#include "counters.h"

// ---------------------------------------------------------------------------
// Globals. Before start-up (and in unit tests) there is one processor with a
// slot and a permanent scratch cell of its own, so that drivers can count
// into myslot() and box scalars at any time.

int32_t processors = 1;
int32_t cpus = 1;
int64_t MIN_PARALLEL = 1001;
sem_t* coprocess = nullptr;
sem_t* mainprocess = nullptr;
pthread_t* threads = nullptr;
CoprocessorJob to_coprocessors = {};
void (*slicehook)(int t) = nullptr;
JobRunner jobrunner = nullptr;

namespace {

struct alignas(16) PermanentCell {
    CountedBlock header;
    Cell cell;
};
PermanentCell mainscratch = {{-1, 0}, {}};
Cell* singlescalaricus[1] = {&mainscratch.cell};
CoprocessorSlot singleslot = {};

pthread_attr_t thread_attributes;
int* threadindices = nullptr;
int threadsstarted = 0;      // threads 1..threadsstarted were created and not joined
bool threadsrunning = false; // they have not been told to end
bool outstanding = false;    // a published job waits to be collected
int slotcount = 1;           // processors that have a slot and a scratch block
DataElement* threadquads = nullptr;

// The ENDPROCESS record used when the threads are stopped outside a programme.
DataElement endrecord = [] {
    DataElement e{};
    e.rank = RK_OPERATOR;
    e.flags = ISOPERATOR;
    e.opcode = op::ENDPROCESS;
    return e;
}();

thread_local int64_t threadgenerator = 0;

void semwait(sem_t* s) {
    while (sem_wait(s) != 0 && errno == EINTR) {
    }
}

}  // namespace

CoprocessorSlot* from_coprocessor = &singleslot;
Cell** scalaricus = singlescalaricus;
DataElement summation = [] {
    DataElement e{};
    e.rank = 0;
    e.flags = ISSCALAR;
    e.count = 1;
    return e;
}();

void blockasyncsignals(sigset_t* old) {
    sigset_t all;
    sigfillset(&all);
    for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGABRT, SIGSYS}) sigdelset(&all, sig);
    pthread_sigmask(SIG_BLOCK, &all, old);
}

CoprocessorSlot& myslot() {
    int t = thisprocessor;
    if (t < 0 || t >= slotcount) t = 0;
    return from_coprocessor[t];
}

int64_t* prngstate() {
    return thisprocessor == 0 ? &prngs_seed : &threadgenerator;
}

bool jobpending() { return outstanding; }

thread_local bool joboutlives = true;

// ---------------------------------------------------------------------------
// Slice bounds. All quotients in double, truncated toward zero; the last
// slice ends at n - 1 and no slice ends beyond it, so the slices are disjoint,
// in processor order, and cover every cell exactly once.

namespace {

void slicebounds(uint32_t n, uint32_t P, uint32_t c, int64_t& lo, int64_t& hi) {
    if (P <= 1) {
        if (c == 0) {
            lo = 0;
            hi = int64_t(n) - 1;
        } else {
            lo = n;
            hi = int64_t(n) - 1;
        }
        return;
    }
    if (c >= P) {
        lo = n;
        hi = int64_t(n) - 1;
        return;
    }
    const double dn = n, dP = P;
    const int64_t mp = MIN_PARALLEL;
    if (P > 2 && double(mp) < dn / dP) {
        // Large shares: the main thread keeps MIN_PARALLEL - 1 cells.
        if (c == 0) {
            lo = 0;
            hi = mp - 2;
        } else {
            const int64_t q = int64_t(std::trunc((dn - double(mp)) / (dP - 1) + 0.25));
            lo = mp - 1 + int64_t(c - 1) * q;
            hi = mp - 2 + int64_t(c) * q;
        }
    } else {
        const int64_t q = int64_t(std::trunc(dn / dP + 0.25));
        lo = int64_t(c) * q;
        hi = int64_t(c + 1) * q - 1;
    }
    if (c == P - 1 || hi > int64_t(n) - 1) hi = int64_t(n) - 1;
    if (lo < 0) lo = 0;  // a threshold below 1 leaves slice 0 empty, never a negative start
}

}  // namespace

int32_t UPPER(uint32_t n, uint32_t P, uint32_t c) {
    int64_t lo, hi;
    slicebounds(n, P, c, lo, hi);
    return int32_t(hi);
}

int32_t LOWER(uint32_t n, uint32_t P, uint32_t c) {
    int64_t lo, hi;
    slicebounds(n, P, c, lo, hi);
    return int32_t(lo);
}

bool shouldsplit(uint64_t n) {
    if (processors <= 1 || thisprocessor != 0) return false;
    if (n < uint64_t(processors)) return false;
    return MIN_PARALLEL < 0 || n > uint64_t(MIN_PARALLEL);
}

// ---------------------------------------------------------------------------
// Publishing and the join.

int jobcode(const DataElement* record) {
    if (!record || record->rank != RK_OPERATOR) return -1;
    int c = record->opcode;
    if (c == op::OUTERPRODUCT || (c >= op::SCAN && c <= op::REDUCENWISELASTAXIS)) c = record->operand;
    else if (c >= op::POW2 && c <= op::POW10) c = op::POWER;
    else if (c == op::LD || c == op::LOG10) c = op::LOGARITHM;
    else if (c == op::MASK) c = op::MULTIPLY;
    return (c >= 0 && c < op::COUNT) ? c : -1;
}

void postjob() {
    if (!to_coprocessors.quads) to_coprocessors.quads = threadquads;
    for (int t = processors - 1; t >= 1; --t) {
        if (t >= cpus || t > threadsstarted) continue;
        from_coprocessor[t].done = 0;
        sem_post(&coprocess[t]);
    }
    outstanding = true;
}

int collect_coprocessors() {
    if (!outstanding) return 0;
    outstanding = false;
    CoprocessorJob& job = to_coprocessors;
    const int code = jobcode(job.instruction);
    uint64_t collected = 0;
    int error = 0;
    bool any = false;
    for (int t = cpus - 1; t >= 1; --t) {
        CoprocessorSlot& s = from_coprocessor[t];
        if (s.done) continue;
        semwait(&mainprocess[t]);
        collected |= s.producedflags;
        if (code >= 0) InstructionTiming[code].flops += s.flops;
        operations += s.operations;
        s.done = 1;
        if (s.error) error = s.error;  // the loop runs downward: the lowest slot's error stays
        s.error = 0;
        any = true;
    }
    if (any) fflush(stdout);

    // Merge the kinds the slices produced into the result.
    if (code >= 0 && (Types[code] == 10 || Types[code] == 18) && job.element) {
        DataElement* e = job.element;
        e->flags |= uint32_t(collected);
        if (e->count > 1 && kindcount(e->flags) >= 2) e->flags |= COMPLEXED;
    }

    // The holder parked by the driver: released through its data, its shape
    // block staying with the result.
    DataElement& d = from_coprocessor[0].deferred;
    if (d.flags != 0 && d.data != nullptr) {
        DataElement held = d;
        std::memset(&d, 0, sizeof d);
        dereferencedata(&held);
    } else {
        std::memset(&d, 0, sizeof d);
    }
    if (job.release) {
        void* block = job.release;
        job.release = nullptr;
        release(block);
    }
    return error;
}

void wait_for_coprocessors(DataElement*, int) {
    if (!outstanding) return;
    DataElement* record = to_coprocessors.instruction;
    const int error = collect_coprocessors();
    if (!error) return;
    // One report, on the main thread, as the driver would have made it.
    deferreport = 0;
    if (error < -999) exception(error);  // a fault met on a coprocessor: reported and unwound
    if (error == 27) exceptionjump(27);
    exception(error, nullptr, record);
    throw Unwind{-1, error};
}

// ---------------------------------------------------------------------------
// The thread loop.

uint32_t seedof(const DataElement* e) {
    if (!e || !e->data || e->count == 0) return 0;
    const Cell& c = e->data[0];
    if (c.kind == KREAL) {
        const double x = c.value.d[0] * 1000000.0;
        if (!(x > 0)) return 0;  // negative, zero and NaN
        if (x >= 4294967295.0) return 4294967295u;
        return uint32_t(x);
    }
    return uint32_t(uint64_t(c.value.i[0]));
}

void vector_coprocessor(DataElement* quads, int, int t) {
    thisprocessor = t;
    SEED_PRNGS(uint32_t(t), &threadgenerator, -1);
    CoprocessorSlot& s = from_coprocessor[t];
    for (;;) {
        s.busy = 0;
        semwait(&coprocess[t]);
        s.instruction = to_coprocessors.instruction;
        s.flops = 0;
        s.operations = 0;
        s.error = 0;
        s.producedflags = 0;
        s.element = to_coprocessors.element;
        s.busy = 1;
        bool end = false;
        if (s.instruction) {  // a post without a job is acknowledged, never left unanswered
            try {
                faultguarded([&] {
                    if (!jobrunner) exceptionjump(993);
                    end = jobrunner(t, s, quads);
                });
            } catch (const Unwind& u) {
                // An error code, or a fault signal as -1000 - signal.
                if (!s.error) s.error = u.code != 0 ? u.code : 991;
            } catch (const std::bad_alloc&) {
                if (!s.error) s.error = 27;
            } catch (const std::exception&) {
                if (!s.error) s.error = 991;
            }
        }
        s.busy = 0;
        sem_post(&mainprocess[t]);
        if (end) return;
    }
}

void* vector_coprocessor_thread(void* index) {
    const int t = *static_cast<int*>(index);
    vector_coprocessor(threadquads, 0, t);
    return nullptr;
}

// ---------------------------------------------------------------------------
// Start and stop.

void startcoprocessors(int P, DataElement* quads) {
    if (threadsstarted > 0 || from_coprocessor != &singleslot) stopcoprocessors();
    if (P < 1) P = 1;
    threadquads = quads;
    to_coprocessors = CoprocessorJob{};
    to_coprocessors.quads = quads;
    MIN_PARALLEL = int64_t(P) * 1001;
    if (P == 1) {
        processors = cpus = 1;
        return;
    }
    auto* slots = static_cast<CoprocessorSlot*>(std::calloc(size_t(P), sizeof(CoprocessorSlot)));
    auto* scratch = static_cast<Cell**>(std::calloc(size_t(P), sizeof(Cell*)));
    auto* handles = static_cast<pthread_t*>(std::calloc(size_t(P), sizeof(pthread_t)));
    auto* sems1 = static_cast<sem_t*>(std::calloc(size_t(P), sizeof(sem_t)));
    auto* sems2 = static_cast<sem_t*>(std::calloc(size_t(P), sizeof(sem_t)));
    auto* indices = static_cast<int*>(std::calloc(size_t(P), sizeof(int)));
    if (!slots || !scratch || !handles || !sems1 || !sems2 || !indices) {
        std::free(slots);
        std::free(scratch);
        std::free(handles);
        std::free(sems1);
        std::free(sems2);
        std::free(indices);
        exceptionjump(27);
    }
    slots[0] = singleslot;
    slots[0].done = 1;
    slots[0].busy = 0;
    scratch[0] = singlescalaricus[0];
    for (int t = 1; t < P; ++t) {
        scratch[t] = static_cast<Cell*>(newpermanent(sizeof(Cell)));
        std::memset(scratch[t], 0, sizeof(Cell));
        slots[t].done = 1;
    }
    from_coprocessor = slots;
    scalaricus = scratch;
    slotcount = P;
    threads = handles;
    coprocess = sems1;
    mainprocess = sems2;
    threadindices = indices;
    processors = cpus = P;

    pthread_attr_init(&thread_attributes);
    pthread_attr_setstacksize(&thread_attributes, MACHINESTACK);
    // The threads are born with every asynchronous signal blocked: signals are
    // the session thread's business.
    sigset_t old;
    blockasyncsignals(&old);
    int started = 0;
    for (int t = 1; t < P; ++t) {
        threadindices[t] = t;
        sem_init(&coprocess[t], 0, 0);
        sem_init(&mainprocess[t], 0, 0);
        if (pthread_create(&threads[t], &thread_attributes, vector_coprocessor_thread, &threadindices[t]) != 0) {
            sem_destroy(&coprocess[t]);
            sem_destroy(&mainprocess[t]);
            break;
        }
        started = t;
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    threadsstarted = started;
    threadsrunning = started > 0;
    if (started < P - 1) processors = cpus = started + 1;
}

void endcoprocessors(DataElement* record) {
    if (!threadsrunning) return;
    if (outstanding) {
        const int error = collect_coprocessors();
        if (error) exception(error, nullptr, to_coprocessors.instruction);
    }
    to_coprocessors.instruction = record ? record : &endrecord;
    to_coprocessors.element = nullptr;
    for (int t = threadsstarted; t >= 1; --t) {
        from_coprocessor[t].done = 0;
        sem_post(&coprocess[t]);
    }
    outstanding = true;
    threadsrunning = false;
}

void stopcoprocessors() {
    if (threadsrunning) endcoprocessors(&endrecord);
    if (outstanding) collect_coprocessors();
    for (int t = 1; t <= threadsstarted; ++t) {
        pthread_join(threads[t], nullptr);
        sem_destroy(&coprocess[t]);
        sem_destroy(&mainprocess[t]);
    }
    if (from_coprocessor != &singleslot) {
        pthread_attr_destroy(&thread_attributes);
        singleslot.totalflops = from_coprocessor[0].totalflops;
        for (int t = 1; t < slotcount; ++t) freeblock(scalaricus[t]);  // permanent: freed only here
        std::free(from_coprocessor);
        std::free(scalaricus);
        std::free(threads);
        std::free(coprocess);
        std::free(mainprocess);
        std::free(threadindices);
    }
    from_coprocessor = &singleslot;
    scalaricus = singlescalaricus;
    threads = nullptr;
    coprocess = mainprocess = nullptr;
    threadindices = nullptr;
    slotcount = 1;
    threadsstarted = 0;
    threadsrunning = false;
    processors = cpus = 1;
    MIN_PARALLEL = 1001;
    to_coprocessors.instruction = nullptr;
    to_coprocessors.element = nullptr;
}
