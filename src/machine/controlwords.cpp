// The control family: the condition modifiers, calls and sequencing words.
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
    // Run the guarded instruction in the record itself; its stored form comes
    // back however the instruction ends. A split job that the instruction left
    // behind reads the record, so it is collected before the record is restored.
    struct Restore {
        DataElement* r;
        uint16_t modifiercode, guarded;
        uint32_t operand;
        bool active = true;
        void now() {
            r->opcode = modifiercode;
            r->operand = guarded;
            r->count = operand;
            active = false;
        }
        ~Restore() {
            if (!active) return;
            if (jobpending() && to_coprocessors.instruction == r) {
                if (int e = collect_coprocessors()) reportonly(e, r);
            }
            now();
        }
    } restore{record, uint16_t(code), guarded, guardedoperand};
    record->opcode = guarded;
    record->operand = uint16_t(guardedoperand);
    record->count = 0;
    flopos = 0;
    watch(L, record);
    operators += 1;
    Outcome o = executerecord(L, record);
    if (jobpending() && to_coprocessors.instruction == record) wait_for_coprocessors(L.sp, 0);
    restore.now();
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
