// Options, usage, start-up and shutdown (the loop is in mainloop.cpp, the
// report of option -i in timingreport.cpp).
#include "startup.h"

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <new>

#include "../runtime/exception.h"
#include "../runtime/files.h"
#include "../runtime/givingback.h"
#include "../runtime/numbers.h"
#include "../runtime/refderef.h"
#include "../runtime/system.h"
#include "../translator/symtab.h"
#include "../parallel/coprocessor.h"
#include "../monadic/monadic.h"
#include "../dyadic/dyadic.h"
#include "filetext.h"
#include "machine.h"


namespace {

// The most processors (threads included) that -c and -th may ask for.
constexpr int64_t MAXPROCESSORS = 4096;

const char* const usagelines[] = {
    "\n",
    "Where:",
    "\t-h \tThis usage message",
    "\t-v \tPrint version information.",
    "\t-vv \tPrint version and other (possibly) interesting information.\n",
    "\t-q \tQuiet, non-interactive mode:",
    "\t\tno copyright notice, or any other text,",
    "\t\texcept error messages.\n",
    "\t-u \tUnconstrain the access to files in directories of higher",
    "\t\thierarchical position. Any file the user has permissions",
    "\t\tto read/write/append to will be accepted.\n",
    "\t-c<number of processors>",
    "\t-c \tfor automatic selection of <number of processors>",
    "\t\tUse SMP with <number of processors>.",
    "\t-th<threads per processor>",
    "\t\tSpecify number of threads per processor (SMP only)",
    "\t\tThe default is 4.\n",
    "\t-t \tPrint process timing information.",
    "\t-p \tPrint performance information.",
    "\t-pp<processor speed in MHz>",
    "\t\tPrint processor performance information.",
    "\t-i \tPrint summary of instruction timings when exiting\n\t\t(if not quiet).",
    "\t-if \tPrint full summary of instruction timings,\n\t\tincluding floating point performance, when exiting\n\t\t(if not quiet).",
    "\t-it \tPrint terse operations/S per instruction,\n\t\twhen exiting (if not quiet).",
    "\t-is \tPrint just the summary of average operation timings\n\t\twhen exiting (if not quiet).",
};

// Reads the decimal digits at *p (none gives 0), advancing past them; the
// value is capped so that it cannot overflow.
int64_t readnumber(const char*& p) {
    int64_t n = 0;
    while (std::isdigit(static_cast<unsigned char>(*p))) {
        if (n < 1000000000000LL) n = n * 10 + (*p - '0');
        ++p;
    }
    return n;
}

void printversion(FILE* out) {
    char* text = version();
    std::fputs(text, out);
    std::free(text);
}

void printbuild(FILE* out) {
    char* text = system_architecture();
    std::fprintf(out, "\n Compiled on: %s\n\n\n", text);
    std::free(text);
}

int unrecognised(FILE* out, char c, const char* name) {
    std::fprintf(out, "Unrecognised option: ");
    std::fprintf(out, "-");
    std::fprintf(out, "%c\n\n", c);
    usage(out, name);
    return 0;
}

}  // namespace

void usage(FILE* out, const char* name) {
    std::fprintf(out, "Usage: %s", name ? name : "ombrel");
    std::fputs(" -h -v -vv -q -u ", out);
    std::fputs("-c<arg> ", out);
    std::fputs("-c ", out);
    std::fputs("-th<arg> ", out);
    std::fputs("-t -p -pp<arg> ", out);
    std::fputs("-i{f,t,s} ", out);
    for (const char* line : usagelines) {
        std::fputs(line, out);
        std::fputc('\n', out);
    }
    std::fputc('\n', out);
    std::fflush(out);
}

int scanoptions(int argc, char** argv, StartOptions& options, FILE* out) {
    const char* name = argc > 0 ? argv[0] : "ombrel";
    bool dash = false;
    for (int a = argc - 1; a >= 1; --a) {
        const char* p = argv[a];
        while (*p) {
            const char c = *p;
            if (c == '-') {
                dash = true;
                ++p;
                continue;
            }
            if (!dash) {
                // Without a dash only u and v do something: both lift the directory constraint.
                if (c == 'u' || c == 'v') constraindirectories = 0;
                ++p;
                continue;
            }
            const char next = p[1];
            switch (c) {
                case 'h':
                    usage(out, name);
                    return 0;
                case 'v':
                    printversion(out);
                    printbuild(out);
                    if (next == 'v') internals();
                    std::fflush(out);
                    return 0;
                case 'q':
                    options.quiet = true;
                    ++p;
                    break;
                case 'u':
                    constraindirectories = 0;
                    ++p;
                    break;
                case 'c': {
                    ++p;
                    options.requested = int(std::min<int64_t>(readnumber(p), MAXPROCESSORS));
                    break;
                }
                case 't':
                    if (next == 'h') {
                        p += 2;
                        const int64_t n = readnumber(p);
                        if (n == 0) {
                            std::fprintf(out, "The number of threads must be given for -th option\n");
                            return 1;
                        }
                        thrds = int32_t(std::min<int64_t>(n, MAXPROCESSORS));
                    } else if (next == '\0') {
                        timing = 1;
                        ++p;
                    } else {
                        return unrecognised(out, next, name);
                    }
                    break;
                case 'p':
                    if (next == 'p') {
                        p += 2;
                        const int64_t n = readnumber(p);
                        if (n == 0) {
                            std::fprintf(out, "Processor speed must be given for -pp option\n");
                            return 1;
                        }
                        processor_performance = 1;
                        MHz = n;
                    } else if (next == '\0') {
                        performance = 1;
                        ++p;
                    } else {
                        return unrecognised(out, next, name);
                    }
                    break;
                case 'i':
                    opstime = 1;
                    if (next == 'f') flops = 1;
                    else if (next == 't') flops = terse_ops = 1;
                    else if (next == 's') just_summary = 1;
                    else if (next != '\0') return unrecognised(out, next, name);
                    ++p;  // the variant letter is scanned again, without a dash
                    break;
                default:
                    ++p;  // skipped; the dash stays
                    continue;
            }
            dash = false;
        }
    }
    return -1;
}

namespace {

void raiselimits() {
    struct Limit {
        int resource;
        int64_t* record;
    } limits[] = {{RLIMIT_DATA, &maxdatamem}, {RLIMIT_STACK, &maxstackmem}};
    for (const Limit& l : limits) {
        struct rlimit r;
        if (getrlimit(l.resource, &r) != 0) {
            std::fprintf(stderr, "Cannot set limits: %s\n", std::strerror(errno));
            continue;
        }
        if (r.rlim_cur < r.rlim_max) {
            r.rlim_cur = r.rlim_max;
            if (setrlimit(l.resource, &r) != 0) getrlimit(l.resource, &r);
        }
        *l.record = r.rlim_cur == RLIM_INFINITY ? INT64_MAX : int64_t(r.rlim_cur);
    }
}

// The processors this process may run on (its affinity mask: fewer than the
// system has under taskset or a container's CPU set); the configured count
// where the mask cannot be read, and 1 when that is not known either.
long usableprocessors() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        const int n = CPU_COUNT(&set);
        if (n > 0) return n;
    }
    const long configured = sysconf(_SC_NPROCESSORS_CONF);
    return configured > 0 ? configured : 1;
}

void processorlines(int P) {
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pagesize = sysconf(_SC_PAGESIZE);
    physmem = double(pages) * double(pagesize);
    if (!(physmem > 0)) physmem = 16777216.0;
    if (P == 1) {
        std::printf("Single processor");
        if (processor_performance) std::printf(", Clock: %ld MHz", long(MHz));
    } else {
        std::printf("Processors: %d, Threads: %d", (P - 1) / thrds, P);
        if (processor_performance) std::printf("\nCumulative clock: %ld MHz", long(MHz) * long((P - 1) / thrds));
    }
    std::printf("\n\n");
    if (physmem != 16777216.0) {
        const double shown = physmem < 9223372036854775808.0 ? physmem : 9223372036854775808.0;
        std::printf("Available memory: %lg MiB\n", shown / 1048576.0);
    }
    std::printf("\n");
}

// The data stack is static storage and starts cleared (every entry's flags
// 0): its pages are touched only as the stack grows.
void buildcontexts() {
    starttime = tval = wallclock();
    initquads();
    for (int i = 0; i < 2; ++i) {
        memory[i] = makehashtab();
        variables[i] = makemeaning(memory[i]);
        for (int slot : {QUAD_IO, QUAD_CT}) {
            DataElement& q = quads[i][slot];
            if (q.data && q.data[0].name) {
                increment(q.data[0].name);
                hashtab(memory[i], q.data[0].name);
            }
        }
    }
    std::memset(InstructionTiming, 0, sizeof InstructionTiming);
    A_Problem = 0;
}

void shutdown(bool quiet, DataElement* sp) {
    stopcoprocessors();
    if (!quiet) {
        if (opstime) {
            struct rusage usage;
            std::memset(&usage, 0, sizeof usage);
            getrusage(RUSAGE_SELF, &usage);
            timingreport(stdout, double(usage.ru_utime.tv_sec) + double(usage.ru_utime.tv_usec) * 1e-6,
                         double(usage.ru_stime.tv_sec) + double(usage.ru_stime.tv_usec) * 1e-6);
        }
        std::printf("\n%s\n", errors(999));
    }
    std::printf("\n");
    for (; sp >= &stack[1]; --sp) dereferencepoint(sp);
    for (int i = 0; i < 2; ++i) {
        if (memory[i]) hashwipe(memory[i]);
        release(variables[i]);
        release(memory[i]);
    }
    releasequads();
    tval = wallclock();
    const double e = tval - starttime;
    const int h = int(e / 3600);
    const int m = int(double(int(e - 3600.0 * h)) / 60);
    const double r = e - 60.0 * double(int(e / 60));
    const int s = int(r);
    const int u = int((r - s) * 1e6);
    std::printf("--- Spent: %.2d:%.2d:%.2d.%.06d ---\n\n", h, m, s, u);
    std::fflush(stdout);
    // The storage of abandoned readings that is still being given back.
    joinaside();
}

// Everything written to standard output must have reached it: a failure
// there (a full disc, a closed device) is reported on standard error and the
// run ends with status 1 when it would have ended well.
int outputchecked(int status) {
    errno = 0;
    bool failed = std::fflush(stdout) != 0 || outputfailure != 0;
    int cause = outputfailure ? outputfailure : errno;
    if (std::ferror(stdout) && !cause) {
        // Failed earlier, its cause lost: one more newline tells it (the
        // output is already known to be broken).
        std::clearerr(stdout);
        errno = 0;
        if (std::fputc('\n', stdout) == EOF || std::fflush(stdout) != 0) cause = errno;
        failed = true;
    }
    failed = std::ferror(stdout) || failed;
    errno = 0;
    if (std::fclose(stdout) != 0 && !failed) {
        failed = true;
        cause = errno;
    }
    if (!failed) return status;
    if (cause) std::fprintf(stderr, "\nStandard output could not be written: %s.\n", std::strerror(cause));
    else std::fputs("\nStandard output could not be written.\n", stderr);
    std::fflush(stderr);
    return status == 0 ? 1 : status;
}

}  // namespace

void installhooks() {
    installjobrunner();
    installthreadflops();
    installfunctionscopehooks();
    installnewhandler();
    // The scalar functions enter themselves as the process starts; asking for
    // the tables keeps them in every link, and a build without them says so.
    if (monadicfunctions() == 0 || dyadicfunctions() == 0) {
        std::fputs("The tables of scalar functions are missing from this build.\n", stderr);
        std::exit(2);
    }
}

namespace {

// The whole session: options, start-up, the loop, shutdown. Returns the exit
// status.
int session(int argc, char** argv) {
    installhooks();
    ignorefilesizelimit();
    argsc = argc;
    argsv = argv;
    StartOptions options;
    const int status = scanoptions(argc, argv, options, stdout);
    if (status >= 0) return status;
    const bool quiet = options.quiet;
    if (!quiet) {
        printversion(stdout);
        std::fflush(stdout);
    }

    int P = 1;
    if (options.requested >= 0) {
        int64_t c = options.requested;
        if (c == 0) c = usableprocessors();
        const int64_t wanted = c * int64_t(thrds) + 1;
        P = int(wanted < MAXPROCESSORS ? wanted : MAXPROCESSORS);
    } else {
        thrds = 1;
    }

    raiselimits();
    reservemainstack();
    if (!quiet) processorlines(P);
    std::fflush(stdout);
    try {
        buildcontexts();
        if (!quiet) exception(0);
        std::fflush(stderr);
        startcoprocessors(P, quads[0]);
    } catch (const Unwind&) {
        // Nothing can run without the contexts.
        std::fflush(stdout);
        return 27;
    } catch (const std::bad_alloc&) {
        exception(27);
        std::fflush(stdout);
        return 27;
    }
    MIN_PARALLEL = int64_t(P) * 1001;
    if (processors < P && !quiet) std::printf(", Succeeded to start %d threads.", processors - 1);
    SEED_PRNGS(0, &prngs_seed, -1);
    verbs = 0;

    DataElement* sp = mainloop(quiet);
    shutdown(quiet, sp);
    return 0;
}

struct SessionStart {
    int argc;
    char** argv;
    sigset_t mask;  // the signal mask the process started with
    int status;
};

void* sessionthread(void* p) {
    auto* s = static_cast<SessionStart*>(p);
    pthread_sigmask(SIG_SETMASK, &s->mask, nullptr);
    s->status = session(s->argc, s->argv);
    return nullptr;
}

}  // namespace

int ombrelmain(int argc, char** argv) {
    // The session runs on a thread of its own with the coprocessors' native
    // stack, so that nesting reaches the same depth whatever the process's
    // stack limit. This thread only waits for it, with every asynchronous
    // signal blocked: Ctrl-C and the other signals reach the session thread
    // (the coprocessors block them too).
    SessionStart start{argc, argv, {}, 0};
    blockasyncsignals(&start.mask);
    pthread_attr_t attributes;
    pthread_t thread;
    bool started = false;
    if (pthread_attr_init(&attributes) == 0) {
        started = pthread_attr_setstacksize(&attributes, MACHINESTACK) == 0 &&
                  pthread_create(&thread, &attributes, sessionthread, &start) == 0;
        pthread_attr_destroy(&attributes);
    }
    if (!started) {
        // No room for that stack (an address-space limit): the session runs
        // here, its depth bounded by this stack as well.
        pthread_sigmask(SIG_SETMASK, &start.mask, nullptr);
        return outputchecked(session(argc, argv));
    }
    pthread_join(thread, nullptr);
    return outputchecked(start.status);
}
