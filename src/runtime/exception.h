// The error table, error reports, unwinding and signals.
#pragma once
#include <atomic>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <type_traits>
#include "value.h"

// Thrown to unwind to the innermost recovery point. `value` is what the
// recovery point receives: -1 for errors, the code for signals.
struct Unwind {
    int value;
    int code;  // the error code that caused it (27, 991, ...), or the signal code
};

// Text of an error code, never null.
const char* errors(int code);

// Report an error. Returns, except for signals and 999 (which unwind).
// psp: address of the caller's stack pointer, or null; record: the failing record, or null.
// clause: a sentence that the report adds to the error's text, or null.
// Reporting belongs to the main thread: on a coprocessor thread nothing is
// printed and no flag is set (signals and 999 still unwind there).
// Running out of storage (27) while an interrupt stops the work is the
// interrupt's failure (it ended the allocation's wait for the storage being
// given back): the interrupt is reported in its place, once, and here it
// returns as after 27; failwith, refusewith and exceptionjump unwind with the
// interrupt's code then.
void exception(int code, DataElement** psp = nullptr, DataElement* record = nullptr, const char* clause = nullptr);
// Report an error with the stack pointer and the record, and unwind
// (Unwind{-1, code}); never returns. Only the main thread reports, and not
// inside a split job's own slice (deferreport): elsewhere the code travels
// with the Unwind to the one report made after the join.
[[noreturn]] void failwith(int code, DataElement** psp, DataElement* record);
// Thrown, after the report, by a handler whose error leaves its level with
// the stack as it was: the machine turns it into leaving the level, where an
// Unwind goes on to the innermost recovery point.
struct Refused {
    int code;
};
// Report an error with the stack pointer and the record, and throw
// Refused{code}; never returns.
[[noreturn]] void refusewith(int code, DataElement** psp, DataElement* record);
// Report and unwind; never returns. On a coprocessor thread nothing is printed:
// the code travels with the Unwind to the thread's recovery point.
[[noreturn]] void exceptionjump(int code);
// The signal handler installed for SIGSEGV always, SIGINT, SIGQUIT, SIGBUS and
// SIGFPE while a programme runs, and SIGINT and SIGQUIT while the prompt reads
// a sentence (interrupts held then).
void signalexception(int sig);
// Installs handler for signal sig: nothing blocked, run on the alternate stack
// where the thread has one (a fault of a full stack is still handled). The
// action it replaces goes to *previous when given.
void handle(int sig, void (*handler)(int), struct sigaction* previous = nullptr);
// How interrupts are held on the session thread while text is translated:
// HOLDTEXT while a running sentence translates text (LOAD, READ, EXECUTE of a
// text, ASSEMBLE, the text EDIT leaves), HOLDPROMPT while the prompt reads and
// translates a sentence. signalexception then only notes an interrupt, and a
// bus error takes its default action. The translator looks at the note at
// each token and abandons the sentence at once (nothing of it runs, what it
// had built is released); the interrupt is then acted on by whoever
// translated (actonheldinterrupt; the prompt reports it). At the prompt, one
// that comes while the input waits for a new line is dropped: Ctrl-C there
// is ignored. The handlers stay installed while a hold lasts: a translation
// costs no system call.
constexpr int HOLDTEXT = 1;
constexpr int HOLDPROMPT = 2;
extern std::atomic<int> holdinginterrupts;
struct HeldInterrupts {
    int outer;
    explicit HeldInterrupts(int how = HOLDTEXT) : outer(holdinginterrupts.exchange(how)) {}
    ~HeldInterrupts() { holdinginterrupts.store(outer); }
    HeldInterrupts(const HeldInterrupts&) = delete;
    HeldInterrupts& operator=(const HeldInterrupts&) = delete;
};
void actonheldinterrupt();

// Recovery state read by the top level.
extern int A_Problem;   // out of memory or a user interrupt: reports show the top entry, the run discards it
extern int PrintOut;    // set while a record is being printed (a report then starts a new line)
extern int stepping;    // set by every numbered report: an Inspect translation stops at its end
extern int endprocess;  // the run is ending (ENDPROCESS, 999)
extern int violations;  // fault signals met so far (the third ends the process)

// Error word of the numeric routines, one per thread.
extern thread_local constinit int aplerr;
// Processor index of the running thread: 0 on the main thread (the one that
// runs the session), t on coprocessor thread t.
extern thread_local constinit int thisprocessor;

// While set on the main thread, exceptionjump prints nothing and only throws:
// a scalar driver sets it around its own slice of a split job, collects the
// coprocessors, and then reports the error once itself.
extern thread_local constinit int deferreport;

// A user interrupt (SIGINT/SIGQUIT) noted by the handler and not yet
// reported: the signal number, 0 when none.
extern std::atomic<int> interrupt_pending;
// Set by the handler together with interrupt_pending and kept until the
// level-0 recovery has collected the interrupted job: every thread that works
// on an operation stops at its next poll.
extern std::atomic<int> interrupt_stop;
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler writes these flags");

// Act on a pending interrupt at a safe point of the machine loop: report it
// and unwind (main thread only).
void pollinterrupt();
// Stops the running operation after an interrupt: on the main thread it is
// reported (once per interrupt) unless reports are deferred; elsewhere the
// signal's code travels with the Unwind to the one report after the join.
[[noreturn]] void interruptwork();
// Long loops poll every POLLCELLS cells: one relaxed load.
constexpr size_t POLLCELLS = 4096;
inline void pollwork() {
    if (interrupt_stop.load(std::memory_order_relaxed) != 0) [[unlikely]]
        interruptwork();
}
// The poll of a loop that counts its steps: once every POLLCELLS steps.
inline void pollstep(uint64_t step) {
    if ((step & (POLLCELLS - 1)) == POLLCELLS - 1) pollwork();
}
// While one lives on the main thread, an interrupt stops long work even where
// interrupts are otherwise ignored or held (the translation of a sentence,
// which fills its shaped literals): the handler notes it for the polls of the
// work's loops, and one held before it stops the work at its first poll.
// Under a hold the handler is installed already, and no system call is made;
// where interrupts are ignored (INPUT, the Inspect prompt) it is installed
// for the work's time. Nothing is reported there: the interrupt stays pending
// for whoever runs the translation.
class InterruptibleWork {
public:
    InterruptibleWork();
    ~InterruptibleWork();  // the handlers and the reporting as they were
    InterruptibleWork(const InterruptibleWork&) = delete;
    InterruptibleWork& operator=(const InterruptibleWork&) = delete;
    // An interrupt has come (or was held): the work is to be dropped.
    static bool interrupted() { return interrupt_pending.load() != 0; }

private:
    struct sigaction saved_[2];
    int deferred_;
    int holding_;  // the hold lifted for the work's time (0: none, and the handlers were installed)
};
// After the level-0 recovery (or before a new sentence): operations run to
// their end again unless another interrupt is still waiting to be reported.
inline void settleinterrupt() { interrupt_stop.store(interrupt_pending.load()); }
// True for the code of a user interrupt (-1000 - SIGINT or SIGQUIT).
inline bool interruptcode(int code) { return code == -1000 - SIGINT || code == -1000 - SIGQUIT; }

// Writes a constant text with write(2): no buffers, no allocation, so it is
// usable inside a signal handler and inside the allocator.
void rawwrite(int fd, const char* text);

// Set by the allocator while this thread holds its lock: a fault signal raised
// then cannot unwind and ends the process instead.
extern thread_local constinit volatile sig_atomic_t allocator_lockheld;

// Runs fn(arg) with this thread's fault recovery point armed: a SIGSEGV, SIGBUS
// or SIGFPE raised inside it (with signalexception installed) is reported on the
// main thread as exception(-1000 - signal) and leaves faultguard as
// `Unwind{-1000 - signal, -1000 - signal}` (the third violation ends the process).
// On a coprocessor thread, or while deferreport is set, nothing is printed.
// Without an armed recovery point a fault is reported and ends the process.
void faultguard(void (*fn)(void*), void* arg);
template <typename F>
inline void faultguarded(F&& f) {
    using G = std::remove_reference_t<F>;
    faultguard([](void* a) { (*static_cast<G*>(a))(); },
               const_cast<void*>(static_cast<const void*>(std::addressof(f))));
}
