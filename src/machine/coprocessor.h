// Coprocessor threads and the job protocol.
#pragma once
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

extern int32_t processors;
extern int32_t cpus;
extern int64_t MIN_PARALLEL;
extern sem_t* coprocess;
extern sem_t* mainprocess;
extern pthread_t* threads;
extern CoprocessorJob to_coprocessors;
extern CoprocessorSlot* from_coprocessor;
extern Cell** scalaricus;
extern DataElement summation;

// The calling thread's slot (slot 0 on the main thread).
CoprocessorSlot& myslot();

// Slice bounds: inclusive first and last cell of slice c of n cells among P processors.
int32_t UPPER(uint32_t n, uint32_t P, uint32_t c);
int32_t LOWER(uint32_t n, uint32_t P, uint32_t c);

// True when a job of n cells is to be split (P > 1, n >= P, n > MIN_PARALLEL,
// called on the main thread).
bool shouldsplit(uint64_t n);

// The join: collects every slice of the outstanding job, merges produced kinds
// into the job's element, releases the job's parked blocks, and reports (once)
// the first error a slice met, then unwinds. Arguments are ignored.
void wait_for_coprocessors(DataElement* sp = nullptr, int count = 0);

// Publish the job already written into to_coprocessors to threads 1..P-1.
// The caller has called wait_for_coprocessors first.
void postjob();

// Start-up and shutdown of the threads.
void startcoprocessors(int P, DataElement* quads);
void stopcoprocessors();

void* vector_coprocessor_thread(void* index);
void vector_coprocessor(DataElement* quads, int level, int t);
