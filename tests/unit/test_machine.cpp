// The execution loop on hand-made programmes: pre-checks, leaving the level,
// the level-0 recovery, the end of a sentence and the words the machine
// performs itself.
#include <gtest/gtest.h>
#include "capture.h"

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstring>
#include <thread>
#include <sstream>
#include <string>
#include <vector>

#include "parallel/coprocessor.h"
#include "machine/dispatch.h"
#include "machine/machine.h"
#include "machine/startup.h"
#include "monadic/monadic.h"
#include "runtime/exception.h"
#include "runtime/instructions.h"
#include "runtime/refderef.h"
#include "runtime/value.h"

namespace {
namespace test_machine {

namespace {

DataElement scalarof(Cell c, uint32_t has) {
    Cell* cell = newcells(1);
    *cell = c;
    DataElement e{};
    e.rank = 0;
    e.flags = ISSCALAR | has;
    e.count = 1;
    e.data = cell;
    return e;
}

DataElement integer(int64_t v) {
    Cell c;
    setinteger(&c, v);
    return scalarof(c, HASINTEGER);
}

DataElement integers(const std::vector<int64_t>& v) {
    const int64_t n = int64_t(v.size());
    Cell* cells = newcells(v.size());
    for (size_t i = 0; i < v.size(); ++i) setinteger(&cells[i], v[i]);
    DataElement e{};
    e.rank = 1;
    e.flags = ISVECTOR | HASINTEGER | (n == 1 ? uint32_t(ISONEELEMENT) : 0u);
    e.shape = makeshape(1, &n);
    e.depth = 1;
    e.count = uint32_t(n);
    e.last = int32_t(n - 1);
    e.data = cells;
    return e;
}

DataElement instruction(int code, int operand = 0) {
    DataElement e{};
    e.rank = RK_OPERATOR;
    e.flags = ISOPERATOR;
    e.opcode = uint16_t(code);
    e.operand = uint16_t(operand);
    return e;
}

int codeof(const std::string& name) {
    for (int c = 0; c < 270; ++c)
        if (name == Instructions[c]) return c;
    ADD_FAILURE() << "no instruction " << name;
    return 0;
}

// A programme from a small text: integers, reals (with a point), 'c' for a
// character, [1 2 3] for an integer vector, () for the empty vector, ?Yn and
// ?Nn for a conditional integer, #n for instruction number n, NAME or
// NAME/OPERAND for an instruction by its name.
std::vector<DataElement> programme(const std::string& text) {
    std::vector<DataElement> p;
    std::istringstream in(text);
    std::string t;
    while (in >> t) {
        if (t == "()") {
            DataElement e;
            makeemptyvector(&e);
            p.push_back(e);
        } else if (t[0] == '[') {
            std::vector<int64_t> v;
            std::string rest = t.substr(1);
            for (;;) {
                const bool last = rest.back() == ']';
                if (last) rest.pop_back();
                if (!rest.empty()) v.push_back(std::stoll(rest));
                if (last) break;
                in >> rest;
            }
            p.push_back(integers(v));
        } else if (t[0] == '\'') {
            Cell c{};
            c.kind = KASCII;
            c.value.i[0] = t[1];
            p.push_back(scalarof(c, HASASCII));
        } else if (t[0] == '?') {
            DataElement e = integer(std::stoll(t.substr(2)));
            e.flags |= CONDITIONAL | (t[1] == 'Y' ? uint32_t(YES) : 0u);
            p.push_back(e);
        } else if (t[0] == '#') {
            p.push_back(instruction(std::stoi(t.substr(1))));
        } else if (std::isdigit(static_cast<unsigned char>(t.back()))) {
            if (t.find('.') != std::string::npos) {
                Cell c;
                setreal(&c, std::stod(t));
                p.push_back(scalarof(c, HASREAL));
            } else {
                p.push_back(integer(std::stoll(t)));
            }
        } else {
            const size_t slash = t.find('/');
            if (slash == std::string::npos) p.push_back(instruction(codeof(t)));
            else p.push_back(instruction(codeof(t.substr(0, slash)), codeof(t.substr(slash + 1))));
        }
    }
    p.push_back(DataElement{});  // END
    return p;
}

std::string render(const DataElement* e);

std::string rendercell(const Cell& c) {
    std::ostringstream o;
    switch (c.kind) {
        case KINTEGER: o << c.value.i[0]; break;
        case KREAL: o << c.value.d[0]; break;
        case KASCII: o << '\'' << char(c.value.i[0]) << '\''; break;
        case KSUBARRAY: o << render(static_cast<const DataElement*>(c.value.p[0])); break;
        default: o << "?" << c.kind; break;
    }
    return o.str();
}

// The stack entries as text: scalars by value, vectors in parentheses, marks as MARK.
std::string render(const DataElement* e) {
    if (e->rank == RK_OPERATOR) return e->opcode == op::MARK ? "MARK" : "OP";
    if (e->rank < 0) return "REC";
    if (e->rank == 0) return rendercell(e->data[0]);
    std::string s = "(";
    for (uint32_t i = 0; i < e->count; ++i) s += (i ? " " : "") + rendercell(e->data[i]);
    return s + ")";
}

class Machine : public ::testing::Test {
protected:
    DataElement* sp = &stack[0];
    std::string out, err;
    int64_t threshold = MIN_PARALLEL;

    void TearDown() override {
        clear();
        MIN_PARALLEL = threshold;
        processors = 1;
        endprocess = 0;
        A_Problem = 0;
        interrupt_pending = 0;
        interrupt_stop = 0;
    }
    void clear() {
        for (; sp >= &stack[1]; --sp) dereferencepoint(sp);
    }
    // Runs a programme at level 0 on the stack as it stands.
    void run(const std::string& text) {
        std::vector<DataElement> p = programme(text);
        capturestdout();
        capturestderr();
        sp = machine(p.data(), nullptr, &stack[1], &stack[1], sp, quads[0], 0, 0);
        out = capturedstdout();
        err = capturedstderr();
        cleanup(p.data());
    }
    std::string stackText() const {
        std::string s;
        for (DataElement* e = &stack[1]; e <= sp; ++e) s += (s.empty() ? "" : " ") + render(e);
        return s;
    }
    // The first error number reported, 0 for none.
    int reported() const {
        size_t at = 0;
        while ((at = err.find('\n', at)) != std::string::npos) {
            ++at;
            int code = 0;
            size_t k = at;
            while (k < err.size() && std::isdigit(static_cast<unsigned char>(err[k]))) code = code * 10 + (err[k++] - '0');
            if (k > at && err.compare(k, 3, " - ") == 0) return code;
        }
        return 0;
    }
};

struct Case {
    const char* programme;
    const char* stack;  // the stack afterwards
    int error;          // the error reported (the level is then left), 0 for none
};


}  // namespace

// The stack words, and the pre-checks that leave the level with the stack as
// it was and drop the rest of the sentence.
class MachineCases : public Machine {
public:
    void check(const std::vector<Case>& cases) {
        for (const Case& k : cases) {
            run(k.programme);
            EXPECT_EQ(stackText(), k.stack) << k.programme;
            EXPECT_EQ(reported(), k.error) << k.programme << "\n" << err;
            if (k.error) {
                EXPECT_EQ(out, "") << k.programme << ": nothing is shown after an error";
            }
            clear();
        }
    }
};

TEST_F(MachineCases, StackWords) {
    check({
        {"1 2 3 COUNTSTACK", "1 2 3 3", 0},
        {"COUNTSTACK", "0", 0},
        {"COUNTTOMARK", "0", 0},
        {"1 MARK 2 3 COUNTTOMARK", "1 MARK 2 3 2", 0},
        {"1 2 COUNTTOMARK", "1 2 2", 0},
        {"MARK 1 2 3 COLLECT", "(1 2 3)", 0},
        {"MARK COLLECT", "()", 0},
        {"MARK 7 COLLECT", "7", 0},
        {"5 MARK [1 2] 3 COLLECT", "5 ((1 2) 3)", 0},
        {"1 2 COLLECT", "(1 2)", 0},
        {"1 COLLECT", "1", 0},
        {"1 2 COLLECT/DISCARD", "(1 2)", 0},
        {"1 2 COLLECT/MARK 9", "1 2", 201},
        {"MARK 1 2 COLLECT/MARK", "(1 2)", 0},
        {"1 2 3 CLEAR", "", 0},
        {"1 2 DISCARD", "1", 0},
        {"DISCARD", "", 0},
        {"1 2 RIGHT", "2", 0},
        {"1 RIGHT", "1", 0},
        {"1 2 SWAP", "2 1", 0},
        {"1 SWAP", "1", 0},
        {"1 DUPLICATE", "1 1", 0},
        {"DUPLICATE 5", "", 800},
        {"1 MARK 2 3 CLEARTOMARK", "1 MARK", 0},
        {"1 2 CLEARTOMARK", "", 0},
        {"MARK DUPLICATE COUNTTOMARK", "MARK MARK 0", 0},
        {"1 NOOP", "1", 0},
        {"-1 SLEEP", "-1", 949},
        {"0 SLEEP 0.001 SLEEP", "", 0},
        {"[1 2] SLEEP", "(1 2)", 0},
        {"'a' SLEEP", "'a'", 0},
    });
}

TEST_F(MachineCases, PreChecksAndDispatch) {
    check({
        {"1 ADD 5", "1", 800},
        {"MARK 1 ADD", "MARK 1", 200},
        {"1 MARK ADD", "1 MARK", 200},
        {"MARK NEGATIVE", "MARK", 200},
        {"NEGATIVE", "", 800},
        {"5 () ADD", "5", 0},   // an empty argument makes the other the result
        {"() 5 ADD", "5", 0},
        {"() () ADD", "()", 0},
        {"1 2 MASK", "1 2", 800},
        {"INTERVAL", "", 800},
        {"1 RESHAPE", "1", 800},
        {"1 2 LOOP", "1 2", 976},  // LOOP of a value that is no function
        {"1 GOTO", "1", 993},      // not built
        {"#0", "", 993},           // NIHIL
        {"#261", "", 993},         // an operand-only word
        {"1 2 TAKE 3", "1 2 3", 0},  // accepted, does nothing
        {"1 POSITION", "1", 994},
        {"?Y5", "", 147},
        {"?N5", "", 148},
        {"1 #259", "1", 147},  // IF_YES without CHECK
        {"1 #260", "1", 148},
    });
}

// Two families routing one instruction would leave it to the order of the list.
TEST(Dispatch, NoInstructionIsRoutedTwice) { EXPECT_EQ(doublerouted(), -1); }

TEST_F(MachineCases, ProcessorWords) {
    check({
        {"1.5 PARALLEL", "1.5", 202},
        {"'a' SERIAL", "'a'", 203},
        {"[1 2] SERIAL", "(1 2)", 203},
        {"'a' SEED", "'a'", 850},
        {"5 SEED 0.5 SEED RANDOMISE", "", 0},
        {"MARK PARALLEL", "MARK", 202},
    });
    run("10 SERIAL");
    EXPECT_EQ(MIN_PARALLEL, 10);
    run("0 SERIAL");
    EXPECT_EQ(MIN_PARALLEL, processors);
    run("0 PARALLEL");
    EXPECT_EQ(processors, 1);
    EXPECT_EQ(err, "");
    // More processors than were started: a warning, and the count is capped.
    run("3 PARALLEL COUNTSTACK");
    EXPECT_EQ(processors, cpus);
    EXPECT_NE(err.find("WARNING: 204 - requested more than started processors (1):"), std::string::npos) << err;
    EXPECT_NE(err.find(" PARALLEL will cap the number of processors/threads to this amount"), std::string::npos);
    EXPECT_EQ(stackText(), "0");  // a warning goes on with the sentence
}

TEST_F(Machine, EndOfSentenceShowsTheTopOrADash) {
    run("COUNTSTACK DISCARD");
    EXPECT_EQ(out, "\n-\n");
    run("1 2");
    ASSERT_EQ(out.substr(0, 2), "\n\n");
    EXPECT_NE(out.find('2'), std::string::npos) << out;
    EXPECT_EQ(stackText(), "1 2");  // the top stays on the stack
}

TEST_F(Machine, RecordsOfUnusableKinds) {
    struct {
        int32_t rank;
        const char* text;
    } cases[] = {{RK_UNUSED, " Unused type:"}, {RK_INVALID, " Unusable symbol:"}};
    for (auto& k : cases) {
        std::vector<DataElement> p = programme("1");
        DataElement odd{};
        odd.rank = k.rank;
        odd.flags = ISVARIABLE;
        p.insert(p.begin(), odd);
        p.insert(p.begin() + 2, integer(2));  // dropped with the rest of the sentence
        capturestdout();
        capturestderr();
        sp = machine(p.data(), nullptr, &stack[1], &stack[1], sp, quads[0], 0, 0);
        out = capturedstdout();
        err = capturedstderr();
        cleanup(p.data());
        EXPECT_EQ(err, k.text);
        EXPECT_EQ(out, "");
        EXPECT_EQ(stackText(), "");
    }
}

// A push onto a full stack is refused and the level is left; no push
// reaches the second half of the stack.
TEST_F(Machine, StackFull) {
    DataElement one = integer(1);
    for (DataElement* e = &stack[1]; e < stacktop; ++e) {
        *e = one;
        referencepoint(e);
    }
    sp = stacktop - 1;
    run("7 8 9");
    EXPECT_EQ(reported(), 806);
    EXPECT_EQ(sp, stacktop);
    EXPECT_EQ(render(sp), "7");
    EXPECT_EQ(stack[STACKHALF].flags, 0u);
    run("COUNTSTACK");
    EXPECT_EQ(reported(), 806);
    run("DUPLICATE");
    EXPECT_EQ(reported(), 806);
    EXPECT_EQ(sp, stacktop);
    dereferencepoint(&one);
}

// An operation's error unwinds to the level-0 recovery point: the rest of the
// sentence is dropped and the stack is as the operation left it.
TEST_F(Machine, UnwindingErrorReachesTheRecoveryPoint) {
    if (!monadicdriver(op::NEGATIVE)) GTEST_SKIP() << "NEGATIVE is not built";
    run("1 'a' NEGATIVE 5");
    EXPECT_EQ(reported(), 164);
    EXPECT_EQ(out, "\nException processing:...");
    EXPECT_EQ(stackText(), "1 'a'");
}

// A user interrupt is acted on before the next record: reported, unwound,
// and the top replaced by an empty vector.
TEST_F(Machine, InterruptDiscardsTheTop) {
    run("1 2");
    interrupt_pending = SIGINT;
    run("3 4");
    EXPECT_EQ(out, "\n** User interrupt. **\n\nException processing:...\n-- - Discarding the bad TOS value...\n");
    EXPECT_EQ(stackText(), "1 ()");
    EXPECT_EQ(A_Problem, 0);
    // On an empty stack there is nothing to discard.
    clear();
    interrupt_pending = SIGINT;
    run("3");
    EXPECT_EQ(out, "\n** User interrupt. **\n\nException processing:...");
    EXPECT_EQ(stackText(), "");
}

TEST_F(Machine, EndprocessEndsTheRunWithoutDisplay) {
    run("1 ENDPROCESS 2");
    EXPECT_EQ(endprocess, 1);
    EXPECT_EQ(out, "");
    EXPECT_EQ(err, "");
    EXPECT_EQ(stackText(), "1");
}

// At a nested level ENDPROCESS ends only that level, and errors leave it
// without touching the caller's entries.
TEST_F(Machine, NestedLevels) {
    run("1");
    std::vector<DataElement> p = programme("2 ENDPROCESS 3");
    capturestdout();
    sp = machine(p.data(), nullptr, sp + 1, sp + 1, sp, quads[0], 1, 0);
    out = capturedstdout();
    cleanup(p.data());
    EXPECT_EQ(endprocess, 0);
    EXPECT_EQ(out, "");
    EXPECT_EQ(stackText(), "1 2");
    // The level's part of the stack starts at its argument base: one entry
    // below it does not count.
    p = programme("ADD 4");
    capturestderr();
    sp = machine(p.data(), nullptr, sp, sp, sp, quads[0], 1, 0);
    err = capturedstderr();
    cleanup(p.data());
    EXPECT_EQ(reported(), 800);
    EXPECT_EQ(stackText(), "1 2");
}

// A real SIGINT cuts a SLEEP short; the interrupt is acted on before the next
// record and the top is discarded.
TEST_F(Machine, SigintDuringSleep) {
    struct sigaction sa {}, old{};
    sa.sa_handler = signalexception;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, &old);
    const pthread_t self = pthread_self();
    std::thread interrupter([self] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        pthread_kill(self, SIGINT);
    });
    const auto start = std::chrono::steady_clock::now();
    run("7 10 SLEEP 1");
    interrupter.join();
    sigaction(SIGINT, &old, nullptr);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_EQ(out, "\n** User interrupt. **\n\nException processing:...\n-- - Discarding the bad TOS value...\n");
    EXPECT_EQ(stackText(), "7 ()") << "the interrupted SLEEP's own argument is the top that goes";
}

// An instruction that reads an entry a pending job is still filling collects
// the job first, even when its pre-check word does not wait (the threshold
// may have changed since the job was published); one that does not touch it
// leaves the job running.
namespace {
std::atomic<int> slowslicesdone{0};
void slowslice(int) {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    slowslicesdone++;
}
}  // namespace

TEST_F(Machine, PendingJobCollectedBeforeItsArgumentIsRead) {
    if (!monadicdriver(op::NEGATIVE)) GTEST_SKIP() << "NEGATIVE is not built";
    startcoprocessors(3, quads[0]);
    ASSERT_EQ(processors, 3);
    slicehook = slowslice;
    slowslicesdone = 0;
    run("[1 2 3]");
    DataElement job{};
    job.rank = RK_OPERATOR;
    job.flags = ISOPERATOR;
    job.opcode = op::NOINSTRUCTION;
    to_coprocessors.instruction = &job;
    to_coprocessors.element = sp;
    to_coprocessors.total = 3;
    postjob();
    // A push of plain data and a scalar function of another entry run beside the job.
    std::vector<DataElement> p = programme("1 NEGATIVE ADD");
    Level L{p.data(), nullptr, &stack[1], &stack[1], sp, quads[0], 1, 0};
    EXPECT_EQ(executerecord(L, &p[0]), Outcome::next);
    EXPECT_EQ(executerecord(L, &p[1]), Outcome::next);
    EXPECT_TRUE(jobpending());
    EXPECT_EQ(slowslicesdone, 0);
    // ADD reads the pending entry: its pre-check collects the job first.
    EXPECT_EQ(executerecord(L, &p[2]), Outcome::next);
    EXPECT_FALSE(jobpending());
    EXPECT_EQ(slowslicesdone, 2);
    sp = L.sp;
    cleanup(p.data());
    EXPECT_EQ(stackText(), "(0 1 2)");
    slicehook = nullptr;
    stopcoprocessors();
}

// Per-instruction timing (-i): every OPERATOR record that completes is
// booked under its own code; one that leaves the level is not.
TEST_F(Machine, InstructionTimingBooksOperatorRecords) {
    std::memset(InstructionTiming, 0, sizeof InstructionTiming);
    opstime = 1;
    run("1 2 SWAP DISCARD SWAP COUNTSTACK ADD");
    opstime = 0;
    EXPECT_EQ(InstructionTiming[op::SWAP].operations, 2);  // an execution that counted nothing books 1
    EXPECT_EQ(InstructionTiming[op::DISCARD].operations, 1);
    EXPECT_EQ(InstructionTiming[op::COUNTSTACK].operations, 1);
    const TimingEntry add = InstructionTiming[op::ADD];
    EXPECT_GE(add.operations, 1);
    EXPECT_EQ(stackText(), "3");
    opstime = 1;
    run("ADD");  // error 800: the level is left, nothing booked
    opstime = 0;
    EXPECT_EQ(InstructionTiming[op::ADD].operations, add.operations);
    EXPECT_EQ(InstructionTiming[op::ADD].seconds, add.seconds);
    // Without -i nothing is booked.
    run("1 2 SWAP");
    EXPECT_EQ(InstructionTiming[op::SWAP].operations, 2);
    std::memset(InstructionTiming, 0, sizeof InstructionTiming);
}

// The exit report of -i, -if, -it and -is, from a fixed timing table: the
// unit of every column follows the size of its value.
TEST(TimingReport, LayoutsFromAFixedTable) {
    std::memset(InstructionTiming, 0, sizeof InstructionTiming);
    EXPECT_EQ([] {
        capturestdout();
        timingreport(stdout, 0.5, 0.25);
        return capturedstdout();
    }(), "") << "nothing booked, nothing printed";
    // ADD: two runs of 1 us each over 2000 elements; NEGATIVE: one run of
    // 75 s; REDUCELASTAXIS: a long name, 0.25 s.
    InstructionTiming[op::ADD] = {2e-6, 2e-12, 2000, 1000};
    InstructionTiming[op::NEGATIVE] = {75, 5625, 1, 3e9};
    InstructionTiming[op::REDUCELASTAXIS] = {0.25, 0.0625, 5e6, 0};
    const double savedverbs = verbs;
    verbs = 12;
    const std::string summary =
        "Summary:\t 15.044  uS  avg,  33.534 mS   sdev, n=5002001\n"
        "\t\t 66.472   Kop/S,    39.867  Mflop/S,   3.000 Gfpops\n"
        "\nRaw timing:\t\n"
        "\t\t  6.669  Mop/S,     4.000 Gflop/S\t(proc time)\n"
        "\tproc:\t  0.750 S (utime:   0.500 S, stime:   0.250 S)\n"
        "\treal:\t 75.250 S\n\n"
        "\n\tOmbrel verbs per second:     6.271    S/v,      12    verbs\n";
    const std::string dashes(80, '-');
    struct Mode {
        uint8_t flops, terse, summary, pp;
        int processors;
        std::string expected;
    } modes[] = {
        {1, 0, 0, 0, 1,  // -if
         "\n\nExecution timing per operation:\n\n"
         "NEGATIVE:\t  0.013    op/S\t 40.000 Mflop/S\t       1:15.000 m:S,\t  99.668 %t\n"
         "\t  75.000 S    avg,   0.000   nS sdev,  1.000    ops\n"
         "\t 3000000000.000  fp/op\t\t        3.000 Gfpops  \n"
         "ADD:\t\t  1.000 Gop/S\t500.000 Mflop/S\t   2.000  uS,\t   0.000 %t\n"
         "\t   1.000   nS avg,  31.607   nS sdev,  2.000   Kops\n"
         "\t   0.500  fp/op\t\t        1.000   Kfpops\n"
         "REDUCELASTAXIS:\t 20.000  Mop/S\t\t\t 250.000 mS,\t   0.332 %t\n"
         "\t  50.000   nS avg, 111.803  uS  sdev,  5.000  Mops\n" +
             dashes + "\n" + summary},
        {1, 1, 0, 1, 2,  // -it with -pp and a coprocessor
         "\n\nExecution timing per operation:\n\n"
         "NEGATIVE:\t  0.013    op/S\t\t 40.000  Mflop/S \t       1:15.000 m:S,\t  99.668 %t\t 3000000000.000  fp/op\n"
         "ADD:\t\t  1.000 Gop/S\t\t500.000  Mflop/S \t   2.000  uS,\t   0.000 %t\t   0.500  fp/op\n"
         "REDUCELASTAXIS:\t 20.000  Mop/S\t\t\t 250.000 mS,\t   0.332 %t\n" +
             dashes + "\nPer processor (thread) floating point perfomance:\n" +
             "Processor 0:\t\t 13.289   Kflop/S\t   5.002  op/fp\n" + dashes +
             "\nSummary:\t 30.09   Kcy/op\t 15.044  uS  avg,  33.534 mS   sdev, n=5002001\n"
             "\t\t 66.472   Kop/S,    39.867  Mflop/S,   3.000 Gfpops\n"
             "\nRaw timing:\t299.88     cy/op\t\n" +
             summary.substr(summary.find("\t\t  6.669"))},
        {1, 0, 1, 0, 2,  // -is: the summary only
         "\n\nExecution timing:\n-------------------------------\n" + summary},
    };
    const double savedflops = from_coprocessor[0].totalflops;
    from_coprocessor[0].totalflops = 1e6;
    for (const Mode& m : modes) {
        flops = m.flops;
        terse_ops = m.terse;
        just_summary = m.summary;
        processor_performance = m.pp;
        MHz = 2000;
        processors = m.processors;
        capturestdout();
        timingreport(stdout, 0.5, 0.25);
        EXPECT_EQ(capturedstdout(), m.expected)
            << int(m.terse) << int(m.summary) << int(m.pp);
    }
    from_coprocessor[0].totalflops = savedflops;
    processors = 1;
    terse_ops = just_summary = processor_performance = 0;
    MHz = 0;
    flops = 0;
    verbs = savedverbs;
    std::memset(InstructionTiming, 0, sizeof InstructionTiming);
}

// An interrupt stops a long operation inside its loops, serial or split: the
// operation unwinds (the interrupt counts as reported already, so only the
// recovery shows), the top is replaced by an empty vector, and what lies
// below it is intact.
TEST_F(Machine, InterruptStopsLongOperations) {
    struct Case {
        const char* prep;
        const char* op;
        int serial, split;  // the stack depth afterwards
    } cases[] = {
        {"5 20000 INTERVAL", "1 ADD", 2, 2},               // in place: the half-made result goes
        {"5 20000 INTERVAL DUPLICATE", "1 ADD", 4, 3},     // new block: serial leaves the operands
        {"5 20000 INTERVAL", "NEGATIVE", 2, 2},
        {"5 20000 INTERVAL", "1 CIRCULAR", 3, 3},          // a rule that can fail: joined first
        {"5", "20000 INTERVAL", 2, 2},
        {"5 20000 INTERVAL", "REDUCE/ADD", 2, 2},
        {"5 [1 2 3]", "20000 RESHAPE", 3, 3},
        // The words that move or compare cells: a stop gives back what they
        // made; the operands below the top stay whole.
        {"5 20000 INTERVAL", "REVERSE", 2, 2},                   // in place
        {"5 20000 INTERVAL DUPLICATE", "REVERSE", 3, 3},         // new block
        {"5 20000 INTERVAL [100 200] RESHAPE", "TRANSPOSE", 2, 2},
        {"5 20000 INTERVAL [10 20 100] RESHAPE", "TRANSPOSE", 2, 2},
        {"5 20000 INTERVAL 20000 INTERVAL", "CATENATE", 3, 3},   // L grown in place
        {"5 20000 INTERVAL DUPLICATE", "CATENATE", 3, 3},        // new block
        {"5 20000 INTERVAL DUPLICATE", "COMPRESS", 3, 3},
        {"5 [1 2 3] ENCLOSE 20000 RESHAPE", "ENLIST", 2, 2},
        {"5 20000 INTERVAL DUPLICATE", "MATCH", 3, 3},
        {"5 20000 INTERVAL ENCLOSE 2 RESHAPE DUPLICATE", "MATCH", 3, 3},
        {"5 20000 INTERVAL", "ENASCII", 2, 2},
        {"5 [1 2] ENCLOSE 20000 RESHAPE", "ENCAPSULATE", 2, 2},
        {"5 30000 20000", "DEAL", 3, 3},
    };
    for (int split = 0; split < 2; ++split) {
        if (split) {
            startcoprocessors(3, quads[0]);
            ASSERT_EQ(processors, 3);
            MIN_PARALLEL = 8;
        }
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.prep) + " | " + c.op + (split ? " (split)" : ""));
            run("CLEAR");
            run(c.prep);
            const long below = long(sp - &stack[0]);
            interrupt_stop = SIGINT;
            run(c.op);
            EXPECT_EQ(interrupt_stop, 0);  // settled by the recovery
            EXPECT_EQ(out, "\nException processing:...\n-- - Discarding the bad TOS value...\n");
            EXPECT_EQ(long(sp - &stack[0]), split ? c.split : c.serial);
            EXPECT_EQ(render(sp), "()");
            EXPECT_EQ(render(&stack[1]), "5");
            EXPECT_LE(long(sp - &stack[0]), below + 1);
            // The entries below the top are whole: the machine goes on with them.
            run("DISCARD COUNTSTACK");
            EXPECT_EQ(render(sp), std::to_string(sp - &stack[0] - 1));
        }
        run("CLEAR");
        if (split) stopcoprocessors();
    }
}

}  // namespace test_machine
}  // namespace
