// Start-up, the read-translate-execute loop and shutdown.
#pragma once
#include <cstdio>

// The whole interpreter: options, start-up, the loop until ENDPROCESS (or the
// end of standard input), shutdown. Returns the exit status. All of it runs on
// a session thread with the coprocessors' native stack (processor 0, "the
// main thread" of the machine); the calling thread waits for it.
int ombrelmain(int argc, char** argv);

// Installs the hooks through which the lower layers reach the higher ones:
// `jobrunner`, `threadflops` and `functionscopehooks`; and the new-handler
// through which the platform's operator new waits for storage being given
// back (runtime/givingback.h). The session calls it first; so does anything
// else that runs the machine (the unit tests).
void installhooks();

// What the option scan found.
struct StartOptions {
    bool quiet = false;
    int requested = -1;  // -c: processors asked for (0: as many as configured); -1 without -c
};

// Scans the arguments from the last to the first. Returns -1 to go on, or the
// exit status after an option that ends the run (-h, -v, -vv, a missing
// number, an unrecognised variant); what such an option prints goes to out.
int scanoptions(int argc, char** argv, StartOptions& options, FILE* out);

// The usage text of option -h.
void usage(FILE* out, const char* name);

struct DataElement;

// The read-translate-execute loop (mainloop.cpp): reads, translates and runs
// sentences from standard input until ENDPROCESS or the end of the input,
// prompting unless quiet. Returns the top of the data stack it leaves.
DataElement* mainloop(bool quiet);

// The first failure of standard output in the loop (an errno value), or 0.
extern int outputfailure;

// The instruction-timing report of option -i (and -if, -it, -is;
// timingreport.cpp), from the timing table, the processors' floating-point
// counters, `verbs` and the process's user and system seconds. Prints nothing
// when no entry has a positive operation count.
void timingreport(FILE* out, double utime, double stime);
