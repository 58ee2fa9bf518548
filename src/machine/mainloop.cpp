// The read-translate-execute loop.
#include "startup.h"

#include <cerrno>
#include <csignal>
#include <cstdio>

#include "../runtime/exception.h"
#include "../runtime/refderef.h"
#include "../translator/fill.h"
#include "../parallel/coprocessor.h"
#include "machine.h"

namespace {

// The programme storage of the loop: the records of the sentence being run.
constexpr int PROGRAMMESTORAGE = 2048;
DataElement instructions[PROGRAMMESTORAGE];

}  // namespace

int outputfailure = 0;

DataElement* mainloop(bool quiet) {
    DataElement* sp = &stack[0];
    while (!endprocess) {
        if (!quiet) {
            std::printf("\n\nOmbrel [%ld]> ", long(sp - &stack[0]));
            std::fflush(stdout);
        }
        // Interrupts are held while the sentence is read and translated: one
        // that comes while the input waits for a line is dropped.
        handle(SIGINT, signalexception);
        handle(SIGQUIT, signalexception);
        handle(SIGSEGV, signalexception);
        handle(SIGBUS, SIG_DFL);
        interrupt_pending = 0;  // an interrupt that came after the last sentence's end is dropped
        interrupt_stop = 0;
        int written;
        {
            HeldInterrupts held(HOLDPROMPT);
            written = fill(instructions, variables[0], quads[0], stdin, nullptr, 0);
        }
        for (int sig : {SIGBUS, SIGFPE}) handle(sig, signalexception);
        // An interrupt stopped the translation: the sentence was dropped, and
        // the interrupt is reported here.
        if (written <= 0 && interrupt_pending) {
            try {
                pollinterrupt();
            } catch (const Unwind&) {
            }
        }
        operations = 0;
        operators = 0;
        stacktop = stacktops[0];
        A_Problem = 0;
        if (written > 0) {
            sp = machine(instructions, variables[0], &stack[1], &stack[1], sp, quads[0], 0, 0);
            cleanup(instructions);
        } else if (std::feof(stdin) || std::ferror(stdin)) {
            // A translation abandoned at the end of the input: nothing more will come.
            endcoprocessors(nullptr);
            endprocess = 1;
        }
        // A write cut by an interrupt (a display stopped by Ctrl-C) marks the
        // stream without a fault of the output: the mark goes after each
        // sentence, and only a failure of the output itself is kept.
        errno = 0;
        if (std::fflush(stdout) != 0 && errno != EINTR && !outputfailure) outputfailure = errno ? errno : EIO;
        std::clearerr(stdout);
        verbs += operators;
    }
    return sp;
}
