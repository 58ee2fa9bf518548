// The control family: the condition modifiers IF_YES and IF_NO, which run
// their guarded instruction, and DISPERSE, OPTIMISED and CALL, recognised and
// doing nothing yet. Calls of user functions and the words that steer a level
// (CHECK, IF, JUMP, LOOP, ...) are the function family's (functionwords.cpp).
#include "dispatch.h"

#include "../runtime/opcodes.h"
#include "../runtime/refderef.h"
#include "../parallel/coprocessor.h"
#include "machine.h"
#include "tracing.h"

namespace {

// IF_YES and IF_NO: run the guarded instruction under the level's CHECK state.
Outcome modifier(Level& L, DataElement* record) {
    const int code = record->opcode;
    const bool yes = code == op::IF_YES;
    if (L.check == -1) return refuse(L, yes ? 147 : 148, record);
    const bool run = yes ? L.check == 1 : L.check == 0;
    const uint16_t guarded = record->operand;
    const uint32_t guardedoperand = record->count;
    if (guarded == uint16_t(RK_FUNCTION)) {
        // The modifier guards the function value on top of the stack.
        if (entries(L) < 1) return refuse(L, 800, record);
        if (!run) {
            dereferencepoint(L.sp);
            --L.sp;
            return Outcome::next;
        }
        return executevalue(L, record);
    }
    if (!run) return Outcome::next;
    if (guarded >= op::COUNT || guarded == op::IF_YES || guarded == op::IF_NO) return refuse(L, 993, record);
    // The guarded instruction runs from a copy of the record: the stored
    // record, which may be part of a function body that a call inside the
    // instruction runs again (recursion), is never seen rewritten. The copy
    // takes no references: the stored record keeps its blocks alive. The
    // trace line and YIELD take the record's place in its programme from L.pc.
    // A split job that the instruction left behind reads the copy, so it is
    // collected before the copy goes, however the instruction ends.
    struct Guarded {
        DataElement r;
        ~Guarded() {
            if (jobpending() && to_coprocessors.instruction == &r) {
                if (int e = collect_coprocessors()) reportonly(e, &r);
            }
        }
    } guard{*record};
    DataElement* const instruction = &guard.r;
    instruction->opcode = guarded;
    instruction->operand = uint16_t(guardedoperand);
    instruction->count = 0;
    flopos = 0;
    watch(L, instruction);
    operators += 1;
    Outcome o = executerecord(L, instruction);
    if (jobpending() && to_coprocessors.instruction == instruction) wait_for_coprocessors(L.sp, 0);
    return o;
}

constexpr Route routes[] = {
    {op::IF_YES, modifier},
    {op::IF_NO, modifier},
    // Recognised, acting on nothing yet.
    {op::DISPERSE, doesnothing},
    {op::OPTIMISED, doesnothing},
    {op::CALL, doesnothing},
};

}  // namespace

const Family controlfamily = family("control", routes);
