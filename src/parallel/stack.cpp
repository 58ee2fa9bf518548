// The data stack and its bounds.
#include "stack.h"

#include "../runtime/exception.h"

DataElement stack[2 * STACKHALF];
DataElement* stacktops[2] = {&stack[STACKHALF - 1], &stack[2 * STACKHALF - 1]};
DataElement* stacktop = &stack[STACKHALF - 1];

// Each half is tested against its own stacktops entry, so a push in the second context's half is
// bounded there; any sp at or past that entry raises 806.
void checkpush(DataElement* sp) {
    if (sp >= &stack[0] && sp < &stack[STACKHALF]) {
        if (sp >= stacktops[0]) exceptionjump(806);
    } else if (sp >= &stack[STACKHALF] && sp < &stack[2 * STACKHALF]) {
        if (sp >= stacktops[1]) exceptionjump(806);
    }
}
