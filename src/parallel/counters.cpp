// The counters of the running sentence and of each instruction.
#include "counters.h"

#include "../runtime/numbers.h"
#include "coprocessor.h"

double operators = 0;
double operations = 0;
double flopos = 0;
double verbs = 0;

TimingEntry InstructionTiming[270] = {};

namespace {

double& slotflops() { return myslot().flops; }

}  // namespace

void installthreadflops() { threadflops = slotflops; }
