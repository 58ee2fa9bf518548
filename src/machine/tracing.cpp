// Tracing and single-stepping: TRACE, STEP, RUN (and their ALL forms), the
// trace line and the Inspect prompt. EDIT and TEXTEDIT live in editing.cpp.
#include "tracing.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>

#include "../parallel/coprocessor.h"
#include "../runtime/exception.h"
#include "../runtime/opcodes.h"
#include "../runtime/printer.h"
#include "../runtime/refderef.h"
#include "../translator/fill.h"
#include "machine.h"

int Trace = 0;
int Step = 0;
int inspecting = 0;

namespace {

// Set when RUNALL runs: a line typed at the Inspect prompt that holds it ends
// the stepping of the level that prompted.
int runall = 0;

// Set when the input ended at an Inspect prompt: the session ends.
int inputended = 0;

// The position in its programme of the record being run, the first record
// being 1 (a guarded instruction runs from a copy, at its record's place).
long position(const Level& L) {
    return L.programme ? long(L.pc - L.programme + 1) : 0;
}

void traceline(const Level& L, DataElement* record) {
    std::printf("\nTrace (%2d:%3ld)", L.level, position(L));
    if (!L.localstep) std::printf(" [%2ld]", long(entries(L)));
    if (record->rank == 0) {
        dump(stdout, ":\t . SCALAR:\t\t", record);
    } else if (record->rank == RK_FUNCTION) {
        dump(stdout, ":\t . FUNCTION:\t\t", record);
    } else if (record->rank < 0) {
        dump(stdout, ":\t", record);
    } else {
        PrintOut = 1;
        disass(stdout, ":\t . SPACE:\t\t", record, 0, 1);
        PrintOut = 0;
    }
    if (record->rank == RK_OPERATOR && (record->opcode == op::INPUT || record->opcode == op::QUOTEDIN))
        std::fputs("\n-> ", stdout);
    std::fflush(stdout);
}

// RUN, BREAK or RUNALL at the Inspect prompt: stepping ends, and the level
// that prompted forgets its own switches, so that a later error in it does
// not bring the prompt back (as RUN run in the level itself would).
void endstepping(Level& L) {
    stepping = 0;
    L.localtrace = false;
    L.localstep = false;
}

// The input ended at the Inspect prompt: nothing more can be typed, so
// stepping ends everywhere and the session ends as it does at the end of the
// input at the main prompt. The stepped sentence is left at once (it might
// otherwise step and prompt for ever); the unwinding passes through every
// line run from an Inspect prompt to the sentence of the main loop.
[[noreturn]] void endofinput(Level& L) {
    endstepping(L);
    Trace = Step = 0;
    inputended = 1;
    endcoprocessors(nullptr);
    endprocess = 1;
    throw Unwind{-1, 999};
}

// True when the translation met the end of the input before any sentence.
bool atendofinput(const DataElement* programme, int written) {
    if (!std::feof(stdin) && !std::ferror(stdin)) return false;
    return written <= 0 || (programme->rank == RK_OPERATOR && programme->opcode == op::ENDPROCESS);
}

void inspect(Level& L) {
    struct Depth {
        Depth() { ++inspecting; }
        ~Depth() { --inspecting; }
    } depth;
    std::unique_ptr<DataElement[]> buffer(new DataElement[TRANSLATIONRECORDS]);
    std::memset(static_cast<void*>(buffer.get()), 0, sizeof(DataElement) * TRANSLATIONRECORDS);
    while (stepping) {
        std::printf("\nInspect [%ld]: ", long(entries(L)));
        std::fflush(stdout);
        handle(SIGINT, SIG_IGN);
        handle(SIGQUIT, SIG_IGN);
        handle(SIGBUS, SIG_DFL);
        const int written = fill(buffer.get(), L.scope, L.quads, stdin, nullptr, 2);
        for (int sig : {SIGINT, SIGQUIT, SIGBUS, SIGFPE}) handle(sig, signalexception);
        // A line dropped by an interrupt (the fill of a shaped literal) ends
        // the stepped sentence, as one interrupted in its run does.
        if (written <= 0) pollinterrupt();
        struct Cleanup {
            DataElement* p;
            int written;
            ~Cleanup() {
                if (written > 0) cleanup(p);
            }
        } done{buffer.get(), written};
        if (!stepping) {
            // RUN or BREAK typed: nothing of the line runs.
            endstepping(L);
            return;
        }
        if (atendofinput(buffer.get(), written)) endofinput(L);
        if (written > 0) {
            stepping = 0;
            runall = 0;
            try {
                L.sp = machine(buffer.get(), L.scope, L.framebase, L.argumentbase, L.sp, L.quads, 0, L.processor);
            } catch (const Unwind&) {
                // An interrupt or the end of the input in the line's run: the
                // stepped sentence ends too, with the stack the run left.
                L.sp = unwindsp;
                throw;
            }
            stepping = 1;
            if (runall) {
                endstepping(L);
                return;
            }
        }
        if (endprocess) return;
    }
}

// TRACE, STEP and RUN; with the operand REST (TRACEALL, STEPALL, RUNALL)
// also the process-wide switches.
Outcome traceword(Level& L, DataElement* record) {
    stepping = 1;
    L.localtrace = true;
    if (record->operand == op::REST) Trace = 1;
    return Outcome::next;
}

Outcome stepword(Level& L, DataElement* record) {
    stepping = 1;
    L.localtrace = true;
    L.localstep = true;
    if (record->operand == op::REST) Trace = Step = 1;
    return Outcome::next;
}

Outcome runword(Level& L, DataElement* record) {
    stepping = 0;
    L.localtrace = false;
    L.localstep = false;
    if (record->operand == op::REST) {
        Trace = Step = 0;
        runall = 1;
    }
    return Outcome::next;
}

constexpr Route routes[] = {
    {op::TRACE, traceword},
    {op::STEP, stepword},
    {op::RUN, runword},
    {op::EDIT, edit},
};

}  // namespace

void watchrecord(Level& L, DataElement* record) {
    // The terminal belongs to the main thread.
    if (thisprocessor != 0) return;
    if ((Trace || L.localtrace) && stepping) traceline(L, record);
    if (Step || L.localstep) {
        if (!endprocess && stepping) {
            inspect(L);
            // The wait at the prompt is not the record's time (option -i).
            if (opstime) tval = wallclock();
        }
        endprocess = 0;
    }
}

bool endsstepped(int code) { return interruptcode(code) || (code == 999 && inputended); }

const Family tracingfamily = family("tracing", routes);
