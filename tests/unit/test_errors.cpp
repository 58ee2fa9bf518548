// The error table, the report layouts and streams, unwinding and signals.
#include <gtest/gtest.h>
#include "capture.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "runtime/exception.h"
#include "runtime/printer.h"
#include "runtime/value.h"

namespace {
namespace test_errors {

namespace {

// What errors returns for 999 and for every code with no text of its own.
const char FAREWELL[] = "--- Good bye. (999) ---";

// Every code that the system raises, and the few unraised ones whose text is
// fixed elsewhere, with its text exactly.
const struct {
    int code;
    const char* text;
} RAISED[] = {
        {0, "--- Hello. (0) ---"},
        {4, "4 - invalid left argument to compress/expand derived function."},
        {10, "10 - right argument to reshape must be of rank 0 or 1."},
        {11, "11 - can't reshape something from nothing."},
        {17, "17 - dyadic function arguments are not conformable."},
        {23, "23 - this name has no meaning yet. Please ASSIGN or SET it first."},
        {27, "27 - out of main storage."},
        {31, "31 - no match, left count and right's axis in compress/replicate."},
        {36, "36 - invalid argument to factorial."},
        {42, "42 - arguments to deal must be positive integers."},
        {43, "43 - right must be <= left in deal."},
        {55, "55 - error in assign - cannot assign to non-variable."},
        {74, "74 - missing scalar function/operator to the left of OUTERPRODUCT operator."},
        {75, "75 - only comparison / bitwise logic can be applied to character data."},
        {79, "79 - missing scalar function/operator to the left of REDUCE/SCAN operator."},
        {85, "85 - right value to circular function must be integer -7 thru 7."},
        {113, "113 - right argument to reshape must contain only zero or positive integers."},
        {130, "130 - argument of complex gamma function too close to a pole."},
        {138, "138 - argument to jump and goto must be NIL, 0 or positive integer."},
        {142, "142 - INTERVAL is not available for given data type."},
        {144, "144 - DEAL is not available for given data type."},
        {145, "145 - ADDRESS is not a valid argument to operator reduce/scan."},
        {146, "146 - resulting array is too big for internal representation."},
        {147, "147 - no CHECK before IF_YES in the sentence."},
        {148, "148 - no CHECK before IF_NO in the sentence."},
        {149, "149 - characters may be multiplied only by boolean values."},
        {150, "150 - local variable names must be integers > 0."},
        {151, "151 - local variables can only be used in functions declaring them."},
        {152, "152 - local variable number greater then the number of local variables declared for this function."},
        {153, "153 - a scalar argument to INTERVAL must consist only of INTEGER elements."},
        {154, "154 - the argument to INTERVAL must be a scalar or a 1-, 2- or 3-element vector."},
        {155, "155 - character INTERVAL can not have a step specified."},
        {156, "156 - in character INTERVAL both from and to must be characters."},
        {157, "157 - all arguments to INTERVAL shall be of the same dimensionality."},
        {158, "158 - the specified INTERVAL would be infinite."},
        {159, "159 - ADDRESS is not a valid argument to transpose."},
        {162, "162 - Incompatible data types for the dyadic operator."},
        {164, "164 - Mathematical operations can not be executed on non-BINARY character data."},
        {200, "200 - Scalar operations can not be executed on OPERATORs"},
        {201, "201 - COLLECTFROMMARK could not find the MARK on stack"},
        {202, "202 - PARALLEL can be specified only by a single element integer"},
        {203, "203 - SERIAL can be specified only by a single element integer"},
        {204, " PARALLEL will cap the number of processors/threads to this amount"},
        {205, "204 - the regular expression can only be defined by character data."},
        {206, "205 - the regular expression must be a vector or scalar."},
        {701, "701 - the file for READ can only be named by character data."},
        {702, "702 - the file name for READ must be a vector or scalar."},
        {703, "703 - the file for WRITE can only be named by character data."},
        {704, "704 - the file name for WRITE must not be structured."},
        {706, "706 - the file can only be named by character data."},
        {707, "707 - the file name must not be structured."},
        {708, "708 - the file for SAVE can only be named by character data."},
        {709, "709 - the file name for SAVE must not be structured."},
        {710, "710 - cannot open the file to READ."},
        {711, "711 - cannot open the file to WRITE to."},
        {712, "712 - cannot open the file requested."},
        {713, "713 - cannot open the file to SAVE to."},
        {715, "715 - the file for LOAD can only be named by character data."},
        {716, "716 - the file name for LOAD must not be structured."},
        {717, "717 - the file could not be written completely."},
        {720, "720 - the access to files in this directory is not allowed."},
        {721, "721 - the file for DUMPSTACK can only be named by character data."},
        {722, "722 - the file name for DUMPSTACK must not be structured."},
        {723, "723 - cannot open file to DUMP the STACK to."},
        {724, "724 - the file for REMEMBER can only be named by character data."},
        {725, "725 - the file name for REMEMBER must not be structured."},
        {726, "726 - cannot open the file to REMEMBER to."},
        {727, "727 - CLOSE can work only on structures of FILEs opened with OPEN."},
        {800, "800 - not enough arguments on stack for the reqested operation."},
        {801, "801 - argument to IF must be scalar or one element."},
        {802, "802 - IF is not available for the given data type."},
        {804, "804 - CHECK is not available for the given data type."},
        {806, "806 - stack full."},
        {807, "807 - programme storage full."},
        {808, "808 - too many variables in a programme."},
        {809, "809 - the binary number is too long for any internal representation. Using only the first (leftmost) 64 binary digits, after stripping leading zeros."},
        {810, "810 - the binary number representing a character is too long for internal representation. Using only the first (leftmost) 8 binary digits."},
        {811, "811 - NUMBER can convert only _BINARY_ character data into numeric (INTEGER) form. For the conversion of ASCII data use DEASCII."},
        {850, "850 - The random number generator can be SEEDed only by single element integers or reals."},
        {949, "949 - Presently time can not be reversed. For a time machine, please address us before several billenia."},
        {950, "950 - the argument to YIELDTO must be a function."},
        {970, "970 - TRANSPOSE works only on spaces of up to 8 dimensions - implementation restriction."},
        {973, "973 - DISCLOSE can not work on structured spaces - implementation restriction."},
        {975, "975 - RESULT and REEVALUATE work only on FUNCTIONs."},
        {976, "976 - LOOP works only on FUNCTIONs."},
        {977, "977 - LOOP count has to be a positive scalar integer."},
        {978, "978 - The LOOPed function has to leave on stack one argument less than it takes."},
        {979, "979 - LOOP can not work on NEADIC functions."},
        {981, "981 - only ASCII vectors can be ASSEMBLEd."},
        {982, "982 - WRAP/REFLECT modifier available only for MASK."},
        {984, "984 - the length of each mask dimension must be odd."},
        {985, "985 - the ranks of the mask and the data must be the same."},
        {986, "986 - only FUNCTIONs can be MASKed for now - implementation restriction."},
        {987, "987 - only monadic FUNCTIONs can be MASKed."},
        {988, "988 - LOOP/REPEAT can not work with functions having local variables."},
        {989, "989 - only monadic or dyadic FUNCTIONs can be EACHed."},
        {990, "990 - only FUNCTIONs can be EACHed for now - implementation restriction."},
        {991, "991 - an impossible case occured -- something is not as it should be."},
        {993, "993 - instruction ignored -- not implemented yet."},
        {994, "994 - implementation restriction."},
        {995, "995 - only FUNCTIONs and ASCII vectors can be EXECUTEd."},
        {999, "--- Good bye. (999) ---"},
        {1003, "1003 - Warning: ENCAPSULATE can not work on COMLPLEXED STRUCTURED spaces. The data will not be converted."},
        {1004, "1004 - Warning: ENCAPSULATE can not work on multidimensional spaces. The data will not be converted."},
        {1100, "1100 - A shape of an object can not be so big. Please use smaller spaces."},
        {1101, "1101 - Reshape can not make structured shapes. They do not exist."},
        {1102, "1102 - Reshape can not make spaces in the form of characters!"},
        {40, "40 - unsupported values to binom function."},
        {121, "121 - left argument to replicate may contain only positive values."},
        {728, "728 - REWIND can work only on structures of FILEs opened with OPEN."},
        {805, "805 - multidimensional logic decisions not available with CHECK."},
        {983, "983 - the length of the mask in each dimension may not be bigger than the appropriate data dimension + 1."},
};

// Each raised code must give exactly its text from RAISED.
TEST(Errors, TextsOfTheRaisedCodes) {
    for (const auto& r : RAISED) EXPECT_STREQ(errors(r.code), r.text) << r.code;
}

// Scans codes 0 through 1102. None may be null. Codes other than the farewell must start with
// their number and " - " and have more than 3 characters after it, except 0, the greeting, and
// 204, which has no number.
TEST(Errors, EveryCodeHasItsNumberOrTheFarewell) {
    int withtext = 0;
    for (int code = 0; code <= 1102; ++code) {
        const char* t = errors(code);
        ASSERT_NE(t, nullptr);
        if (std::strcmp(t, FAREWELL) == 0) continue;
        ++withtext;
        if (code == 0 || code == 204) continue;
        // 205, 206 and 208 carry the numbers 204, 205 and 207.
        int shown = code == 205 ? 204 : code == 206 ? 205 : code == 208 ? 207 : code;
        // E.g. 206 must start with "205 - ".
        std::string prefix = std::to_string(shown) + " - ";
        EXPECT_EQ(std::string(t).substr(0, prefix.size()), prefix) << code;
        EXPECT_GT(std::strlen(t), prefix.size() + 3) << code;
    }
    // 249 codes carry text other than the farewell, and 999 makes 250.
    EXPECT_EQ(withtext + 1, 250);  // the farewell itself is code 999
    // Gaps (45), codes past the table (1103, 100000) and negatives fall back to the farewell, as
    // does 999 itself.
    for (int code : {45, 1103, -5, -1, 100000, 999}) EXPECT_STREQ(errors(code), FAREWELL) << code;
    EXPECT_STREQ(errors(204), " PARALLEL will cap the number of processors/threads to this amount");
}

// Runs f and returns what it wrote to standard error and output.
struct Streams {
    std::string err, out;
    int unwound = 0;  // the Unwind value, or 0
    int code = 0;
};
// Captures both standard streams while f runs and keeps the value and code of an Unwind thrown
// from it. Any other exception leaves capture. Both streams are flushed before reading, so output
// still buffered by stdio is included.
template <typename F>
Streams capture(F f) {
    Streams s;
    capturestderr();
    capturestdout();
    try {
        f();
    } catch (const Unwind& u) {
        s.unwound = u.value;
        s.code = u.code;
    }
    std::fflush(stdout);
    std::fflush(stderr);
    s.out = capturedstdout();
    s.err = capturedstderr();
    return s;
}

// Zeroes the runtime's global state before and after each case, so a flag set by one report does
// not change the layout or checks of the next.
void resetflags() {
    A_Problem = 0;
    PrintOut = 0;
    stepping = 0;
    endprocess = 0;
    violations = 0;
    deferreport = 0;
    interrupt_pending = 0;
    interrupt_stop = 0;
}

// Writes the dump to a temporary file and reads it back, so the expected report text is built from
// dump itself rather than spelled out.
std::string dumped(DataElement* e) {
    FILE* f = std::tmpfile();
    dump(f, "", e);
    std::fflush(f);
    std::rewind(f);
    std::string s;
    int ch;
    while ((ch = std::fgetc(f)) != EOF) s += static_cast<char>(ch);
    std::fclose(f);
    return s;
}

// An operator record for ADD with all other fields zeroed, used as the failing instruction of a
// report.
DataElement addrecord() {
    DataElement r;
    std::memset(static_cast<void*>(&r), 0, sizeof r);
    r.rank = RK_OPERATOR;
    r.flags = ISOPERATOR;
    r.opcode = op::ADD;
    return r;
}

TEST(Errors, ReportLayouts) {
    resetflags();
    // A plain error: newline, text, newline, with A_Problem and stepping set to 1.
    Streams s = capture([] { exception(27); });
    EXPECT_EQ(s.err, "\n27 - out of main storage.\n");
    EXPECT_EQ(A_Problem, 1);
    EXPECT_EQ(stepping, 1);

    resetflags();
    // The greeting, code 0, has no trailing newline and leaves stepping at 0.
    s = capture([] { exception(0); });
    EXPECT_EQ(s.err, "\n--- Hello. (0) ---");
    EXPECT_EQ(stepping, 0);

    resetflags();
    // 809 is reported with two trailing newlines but does not unwind.
    s = capture([] { exception(809); });
    EXPECT_EQ(s.err, std::string("\n") + errors(809) + "\n\n");
    EXPECT_EQ(stepping, 1);
    EXPECT_EQ(s.unwound, 0);

    // The typical report: the failing record in its descriptive line.
    resetflags();
    DataElement rec = addrecord();
    std::string line = dumped(&rec);
    // rfind from position 0 returning 0 tests that the dump starts with the operator line.
    EXPECT_EQ(line.rfind(" . OPERATOR:\t\tADD", 0), 0u) << line;
    // With a record, the report adds an "Instruction:" block holding the record's dump, and
    // nothing goes to stdout.
    s = capture([&] { exception(800, nullptr, &rec); });
    EXPECT_EQ(s.err, "\n800 - not enough arguments on stack for the reqested operation.\n\nInstruction:\n" + line);
    EXPECT_EQ(s.out, "");

    // After a storage problem the top of the stack is shown too.
    Cell c;
    // A hand-built scalar 42 serves as the top of the stack.
    setinteger(&c, 42);
    DataElement top;
    std::memset(static_cast<void*>(&top), 0, sizeof top);
    top.rank = 0;
    top.flags = ISSCALAR | HASINTEGER;
    top.count = 1;
    top.data = &c;
    DataElement* sp = &top;
    std::string topline = dumped(&top);
    resetflags();
    // A record is given, so the report shows it rather than the top of the stack.
    s = capture([&] { exception(17, &sp, &rec); });
    EXPECT_EQ(s.err, std::string("\n") + errors(17) + "\n\nInstruction:\n" + line);
    A_Problem = 1;
    // With A_Problem set and no record, the report shows the top of the stack instead.
    s = capture([&] { exception(17, &sp, nullptr); });
    EXPECT_EQ(s.err, std::string("\n") + errors(17) + "\n\nTop of stack:\n" + topline);
    resetflags();
}

TEST(Errors, UnwindingReports) {
    resetflags();
    // exceptionjump reports like exception, then throws an Unwind with value -1 and the code.
    Streams s = capture([] { exceptionjump(17); });
    EXPECT_EQ(s.err, std::string("\n") + errors(17) + "\n\n");
    EXPECT_EQ(s.unwound, -1);
    EXPECT_EQ(s.code, 17);

    // While a driver defers its report nothing is printed.
    resetflags();
    // Deferred: the code still travels in the Unwind, but nothing is printed and stepping stays 0.
    deferreport = 1;
    s = capture([] { exceptionjump(162); });
    deferreport = 0;
    EXPECT_EQ(s.err, "");
    EXPECT_EQ(s.code, 162);
    EXPECT_EQ(stepping, 0);

    // 999 ends the run silently.
    resetflags();
    // 999 prints nothing and sets endprocess; it unwinds with value -1.
    s = capture([] { exception(999); });
    EXPECT_EQ(s.err + s.out, "");
    EXPECT_EQ(s.unwound, -1);
    EXPECT_EQ(s.code, 999);
    EXPECT_EQ(endprocess, 1);
    resetflags();
}

TEST(Errors, CoprocessorThreadsOnlyCarryTheCode) {
    resetflags();
    int code = 0;
    Streams s = capture([&] {
        // The thread marks itself processor 1; from there neither exceptionjump nor a plain
        // exception prints anything, and stepping stays 0.
        std::thread t([&] {
            thisprocessor = 1;
            try {
                exceptionjump(991);
            } catch (const Unwind& u) {
                code = u.code;
            }
            exception(17);  // a plain report is not printed either
        });
        t.join();
    });
    EXPECT_EQ(code, 991);
    EXPECT_EQ(s.err + s.out, "");
    EXPECT_EQ(stepping, 0);
}

TEST(Errors, SignalReports) {
    struct Case {
        int sig;
        const char* err;
        const char* out;
        int problem;
    } cases[] = {
        {SIGFPE, "\nFloating point exception.\n", "", 0},
        {SIGSEGV, "\nSEGMENTATION VIOLATION\n", "", 0},
        {SIGBUS, "\nSEGMENTATION VIOLATION\n", "", 0},
        {SIGINT, "", "\n** User interrupt. **\n", 1},
        {SIGQUIT, "", "\n** User interrupt. **\n", 1},
        {SIGUSR1, "\nUNKNOWN SIGNAL CAUGHT\n", "", 0},
    };
    for (const Case& c : cases) {
        resetflags();
        // A signal arrives as code -1000 - sig, and the same number is the Unwind value.
        Streams s = capture([&] { exception(-1000 - c.sig); });
        EXPECT_EQ(s.err, c.err) << c.sig;
        EXPECT_EQ(s.out, c.out) << c.sig;
        EXPECT_EQ(s.unwound, -1000 - c.sig) << c.sig;
        // Only the interrupts, SIGINT and SIGQUIT, set A_Problem, and they print to stdout rather
        // than stderr.
        EXPECT_EQ(A_Problem, c.problem) << c.sig;
    }
    // An interrupt while printing starts on a new line.
    resetflags();
    // While output is being printed, the interrupt report gets one extra leading newline.
    PrintOut = 1;
    Streams s = capture([] { exception(-1000 - SIGINT); });
    EXPECT_EQ(s.out, "\n\n** User interrupt. **\n");
    resetflags();
}

TEST(Errors, InterruptsWaitForASafePoint) {
    resetflags();
    // signalexception handles SIGINT only around the raise; the old handler is restored before any
    // check.
    struct sigaction sa {}, old{};
    sa.sa_handler = signalexception;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, &old);
    std::raise(SIGINT);
    sigaction(SIGINT, &old, nullptr);
    // The handler only notes the signal; the report and the unwind wait for pollinterrupt.
    EXPECT_EQ(interrupt_pending, SIGINT);  // nothing unwound inside the handler
    Streams s = capture([] { pollinterrupt(); });
    EXPECT_EQ(s.unwound, -1000 - SIGINT);
    EXPECT_EQ(s.out, "\n** User interrupt. **\n");
    EXPECT_EQ(interrupt_pending, 0);
    EXPECT_EQ(A_Problem, 1);
    // A second poll with nothing pending neither prints nor unwinds.
    s = capture([] { pollinterrupt(); });  // nothing pending: nothing happens
    EXPECT_EQ(s.unwound, 0);
    resetflags();
}

// An interrupt stops every thread working on the operation; the main
// thread's first poll reports it, the slices' codes collected later do not
// report it again, and the recovery lets operations run again.
TEST(Errors, AnInterruptIsReportedOnce) {
    resetflags();
    interrupt_pending = SIGINT;
    interrupt_stop = SIGINT;
    // pollwork reports the pending interrupt once, clears interrupt_pending and unwinds.
    Streams s = capture([] { pollwork(); });
    EXPECT_EQ(s.unwound, -1000 - SIGINT);
    EXPECT_EQ(s.out, "\n** User interrupt. **\n");
    EXPECT_EQ(interrupt_pending, 0);
    EXPECT_EQ(interrupt_stop, SIGINT);  // the other slices still stop
    // With pending already cleared, the same code arriving again unwinds silently.
    s = capture([] { exception(-1000 - SIGINT); });  // a slice's code, at the join
    EXPECT_EQ(s.unwound, -1000 - SIGINT);
    EXPECT_EQ(s.out, "");
    EXPECT_EQ(A_Problem, 1);
    // settleinterrupt clears interrupt_stop, and the following pollwork no longer stops.
    settleinterrupt();
    EXPECT_EQ(interrupt_stop, 0);
    s = capture([] { pollwork(); });  // nothing stops any more
    EXPECT_EQ(s.unwound, 0);
    // Inside a slice of a split job the code travels without a report.
    interrupt_pending = SIGINT;
    interrupt_stop = SIGINT;
    // In a deferred slice the interrupt unwinds without a report and stays pending for the main
    // thread.
    deferreport = 1;
    s = capture([] { pollwork(); });
    EXPECT_EQ(s.unwound, -1000 - SIGINT);
    EXPECT_EQ(s.out, "");
    EXPECT_EQ(interrupt_pending, SIGINT);  // still to be reported after the join
    resetflags();
}

// Running out of storage while an interrupt stops the work (it ended the
// allocation's wait for storage being given back) is the interrupt's: its
// report once in place of 27, and its code on every way of unwinding, on the
// main thread, in a deferred slice and on a coprocessor. Without an interrupt
// it is 27 as ever.
TEST(Errors, RunningOutOfStorageInAnInterruptIsTheInterrupts) {
    // The Unwind code and value a SIGINT carries.
    constexpr int INTERRUPTED = -1000 - SIGINT;
    // The four ways of raising 27: exceptionjump, failwith, refusewith, and exception, which only
    // reports.
    enum Way { jump, fail, refuse, report };
    struct Case {
        const char* context;
        // A stop without pending means the interrupt was already reported: 27 then unwinds as the
        // interrupt, silently.
        int pending, stop;  // the interrupt noted, and not yet reported
        bool deferred, coprocessor;
        const char* err;
        const char* out;
        int code;
    } cases[] = {
        {"no interrupt", 0, 0, false, false, "\n27 - out of main storage.\n", "", 27},
        {"an interrupt", SIGINT, SIGINT, false, false, "", "\n** User interrupt. **\n", INTERRUPTED},
        {"an interrupt reported before", 0, SIGINT, false, false, "", "", INTERRUPTED},
        {"an interrupt, deferred", SIGINT, SIGINT, true, false, "", "", INTERRUPTED},
        {"an interrupt, on a coprocessor", SIGINT, SIGINT, false, true, "", "", INTERRUPTED},
    };
    for (const Case& c : cases) {
        for (Way way : {jump, fail, refuse, report}) {
            // A report deferred is made by none but the unwinding calls.
            if (c.deferred && (way == refuse || way == report)) continue;
            resetflags();
            interrupt_pending = c.pending;
            interrupt_stop = c.stop;
            deferreport = c.deferred;
            int code = 0;
            // The first three ways leave by an exception, so their cases need no break. The report
            // way returns normally and records 27 itself.
            auto raise = [&] {
                try {
                    switch (way) {
                        case jump: exceptionjump(27);
                        case fail: failwith(27, nullptr, nullptr);
                        case refuse: refusewith(27, nullptr, nullptr);
                        case report:  // reported, not unwound
                            exception(27);
                            code = 27;
                            return;
                    }
                } catch (const Unwind& u) {
                    code = u.code;
                    // For an interrupt's code the Unwind value must equal the code.
                    if (u.code < -999) {
                        EXPECT_EQ(u.value, u.code) << c.context << ", way " << way;
                    }
                } catch (const Refused& r) {
                    code = r.code;
                }
            };
            Streams s = capture([&] {
                // The coprocessor cases run raise on a thread marked processor 1 and wait for it.
                if (!c.coprocessor) return raise();
                std::thread([&] {
                    thisprocessor = 1;
                    raise();
                }).join();
            });
            // Deferred and coprocessor runs print nothing and leave interrupt_pending as it was;
            // otherwise a report clears it.
            const bool silent = c.deferred || c.coprocessor;
            EXPECT_EQ(s.err, silent ? "" : c.err) << c.context << ", way " << way;
            EXPECT_EQ(s.out, c.out) << c.context << ", way " << way;
            // exception() only reports: a caller that goes on goes on as after 27.
            EXPECT_EQ(code, way == report ? 27 : c.code) << c.context << ", way " << way;
            if (!silent) {
                EXPECT_EQ(A_Problem, 1) << c.context << ", way " << way;
            }
            EXPECT_EQ(interrupt_pending, silent ? c.pending : 0) << c.context << ", way " << way;
        }
    }
    resetflags();
}

// Installs signalexception for the fault signals while it lives.
struct FaultHandlers {
    struct sigaction old[3];
    int sigs[3] = {SIGSEGV, SIGBUS, SIGFPE};
    FaultHandlers() {
        struct sigaction sa {};
        sa.sa_handler = signalexception;
        sigemptyset(&sa.sa_mask);
        for (int i = 0; i < 3; ++i) sigaction(sigs[i], &sa, &old[i]);
    }
    ~FaultHandlers() {
        for (int i = 0; i < 3; ++i) sigaction(sigs[i], &old[i], nullptr);
    }
};

TEST(Errors, FaultsUnwindToTheArmedPointTwiceThenEndTheRun) {
    resetflags();
    {
        FaultHandlers h;
        // faultguarded gives the fault a point to unwind to. A SIGSEGV is reported, unwinds with
        // -1000 - SIGSEGV and raises violations to 1.
        Streams s = capture([] { faultguarded([] { std::raise(SIGSEGV); }); });
        EXPECT_EQ(s.err, "\nSEGMENTATION VIOLATION\n");
        EXPECT_EQ(s.unwound, -1000 - SIGSEGV);
        EXPECT_EQ(violations, 1);
        // A SIGFPE also unwinds, but violations stays at 1.
        s = capture([] { faultguarded([] { std::raise(SIGFPE); }); });
        EXPECT_EQ(s.err, "\nFloating point exception.\n");
        EXPECT_EQ(violations, 1);
        // The guard is disarmed again after an ordinary exception.
        bool caught = false;
        try {
            // An ordinary exception passes through faultguarded unchanged.
            faultguarded([] { throw 5; });
        } catch (int) {
            caught = true;
        }
        EXPECT_TRUE(caught);
    }
    // In a child process, a third segmentation fault after two violations exits with code 13 and
    // the serious-error banner.
    EXPECT_EXIT(
        {
            FaultHandlers h;
            violations = 2;
            faultguarded([] { std::raise(SIGSEGV); });
        },
        testing::ExitedWithCode(13), "SEGMENTATION VIOLATION\n\n--- SERIOUS INTERNAL ERROR ---\n--- PROCESSING STOPPED --- \n");
    // A bus error reported with violations at 2 exits with code 17, with no handlers installed.
    EXPECT_EXIT(
        {
            violations = 2;
            exception(-1000 - SIGBUS);
        },
        testing::ExitedWithCode(17), "SERIOUS INTERNAL ERROR");
    // Without a recovery point a fault cannot be survived.
    EXPECT_EXIT(
        {
            FaultHandlers h;
            std::raise(SIGSEGV);
        },
        testing::ExitedWithCode(13), "SEGMENTATION VIOLATION");
    resetflags();
}

}  // namespace

}  // namespace test_errors
}  // namespace
