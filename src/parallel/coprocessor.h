// Coprocessor threads and the job protocol.
//
// Publishing a job (main thread only):
//   wait_for_coprocessors();            // no job outstanding any more
//   to_coprocessors.instruction = ...;  // and every field the workers read
//   postjob();                          // hands the job to threads 1..P-1
//   ... compute slice 0 (LOWER/UPPER(n, processors, 0)) and return ...
// The job is collected later by wait_for_coprocessors(), which merges the
// kinds the slices produced into the job's element, releases slot 0's
// deferred holder and the job's release block, and reports the first error a
// slice met (once, on the main thread) before it unwinds.
//
// A driver whose own slice 0 fails (it runs it with deferreport set) calls
// collect_coprocessors() to collect every slice without a report, and then
// reports its own error: a job gives at most one report, the one of the
// lowest slice that failed.
#pragma once
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <semaphore.h>
#include <pthread.h>
#include "../runtime/value.h"

struct CoprocessorJob {
    DataElement* instruction;   // the OPERATOR record being executed; null until the first job
    DataElement* element;       // the stack entry the job works on
    uint8_t fresh;              // 1: result cells are a new block; 0: in place
    uint8_t rightscalar;        // dyadic: the right (top) operand is the scalar-like one
    uint64_t combined;          // dyadic: left|right flags (+SAMERANK); monadic: argument's flags
    int64_t kind;               // INTERVAL: cell kind generated
    uint16_t representation;    // INTERVAL: representation of generated cells
    uint64_t total;             // number of result cells split between the processors
    void* release;              // counted block released by the join once every slice is done
    Cell* operand1;             // dyadic: scalar-like operand's cells, or the left's when both are arrays
    Cell* operand2;             // dyadic: the other operand's cells; monadic: the argument's cells
    Cell* result;               // the result cells
    DataElement* quads;         // system variables for the workers
    double ct;                  // #CT as it was when the job was posted
};

struct CoprocessorSlot {
    DataElement* instruction;
    DataElement* element;
    uint64_t producedflags;
    DataElement deferred;       // slot 0 only: a holder whose release waits for the join
    int32_t error;
    double flops;
    double operations;
    double totalflops;
    volatile uint8_t done;
    volatile uint8_t busy;
};

// Native stack of every thread that runs the machine (the session thread and
// the coprocessors): room for the deepest nesting the data stacks allow,
// whatever the process's stack limit. Reserved, not committed.
constexpr size_t MACHINESTACK = size_t(1) << 30;

// Blocks every asynchronous signal in the calling thread (the fault signals
// stay open) and stores the mask it had in *old. Threads started after it
// inherit the blocked mask.
void blockasyncsignals(sigset_t* old);

extern int32_t processors;      // P in use (1 without -c); PARALLEL changes it within 1..cpus
extern int32_t cpus;            // processors started (main thread included)
extern int64_t MIN_PARALLEL;    // split threshold
extern sem_t* coprocess;
extern sem_t* mainprocess;
extern pthread_t* threads;
extern CoprocessorJob to_coprocessors;
extern CoprocessorSlot* from_coprocessor;  // one slot per processor; slot 0 is the main thread's
extern Cell** scalaricus;                   // one permanent one-Cell block per processor
extern DataElement summation;               // scalar template: rank 0, ISSCALAR, count 1, no data

// The calling thread's slot (slot 0 on the main thread).
CoprocessorSlot& myslot();

// The calling thread's pseudo-random generator state: `prngs_seed` on the
// main thread, a state of its own on each coprocessor thread.
int64_t* prngstate();

// Slice bounds: inclusive first and last cell of slice c of n cells among P
// processors (with the current MIN_PARALLEL). Every cell 0..n-1 lies in
// exactly one slice; a slice may be empty (LOWER > UPPER).
int32_t UPPER(uint32_t n, uint32_t P, uint32_t c);
int32_t LOWER(uint32_t n, uint32_t P, uint32_t c);

// True when a job of n cells is to be split (P > 1, n >= P, n > MIN_PARALLEL,
// called on the main thread).
bool shouldsplit(uint64_t n);

// The join: collects every slice of the outstanding job, merges produced kinds
// into the job's element, releases the job's parked blocks, and reports (once)
// the first error a slice met, then unwinds. Arguments are ignored. Returns at
// once when no job is outstanding.
void wait_for_coprocessors(DataElement* sp = nullptr, int count = 0);

// The join without the report: the same collection, merge and release, every
// slot's error cleared; returns the error of the lowest-numbered slot that met
// one (0 when none).
int collect_coprocessors();

// True while a published job has not been collected (main thread).
bool jobpending();

// Whether a split job may outlive the driver call that posted it. The
// machine's loop allows it only while it runs an instruction that overlaps a
// job (a scalar function): the loop collects the job before any record that
// could touch its entries. While any other instruction runs, a driver that it
// calls collects its own job before returning (endofsplit in splitjob.h).
// Outside the loop (unit tests, benchmarks) it is allowed: such callers
// collect the job themselves.
extern thread_local bool joboutlives;

// Publish the job already written into to_coprocessors to threads 1..P-1.
// The caller has called wait_for_coprocessors first. A null job quads is
// replaced by the first context's.
void postjob();

// Start-up and shutdown of the threads. startcoprocessors makes the slots,
// semaphores and scratch blocks for P processors and starts threads 1..P-1
// (fewer when a creation fails: `processors` and `cpus` then tell how many
// run). stopcoprocessors ends and joins every thread, frees what start made
// and returns to one processor.
void startcoprocessors(int P, DataElement* quads);
void stopcoprocessors();
// Tell every started thread to end (the ENDPROCESS job); the join collects it.
void endcoprocessors(DataElement* record);

// The seed a SEED argument gives: a real times 1,000,000 made an unsigned
// 32-bit integer (fractions dropped, negative and NaN give 0, too large gives
// 4,294,967,295), an integer's low 32 bits read unsigned.
uint32_t seedof(const DataElement* e);

// A job whose record is an OPERATOR record of instruction 269 (no
// instruction) runs this on every coprocessor thread t, when it is set: a
// dummy job for tests of the protocol. Null in the interpreter, where such a
// job is refused with 993 like every instruction without a slice worker.
extern void (*slicehook)(int t);

// The instruction a job stands for: an operator form stands for the scalar
// function in its operand, the power and logarithm shorthands for POWER and
// LOGARITHM, MASK for MULTIPLY. -1 for a job without an OPERATOR record.
int jobcode(const DataElement* record);

// What coprocessor thread t does with the job in its slot s (quads: the
// thread's system variables when the job brings none): the machine's dispatch
// to the functions' slice workers, installed at start-up (installjobrunner,
// called by installhooks). Returns
// true for the job that ends the thread. Errors unwind (Unwind).
using JobRunner = bool (*)(int t, CoprocessorSlot& s, DataElement* quads);
extern JobRunner jobrunner;

void* vector_coprocessor_thread(void* index);
void vector_coprocessor(DataElement* quads, int level, int t);
