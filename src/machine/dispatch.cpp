// The dispatch table: every family's routes gathered into one handler per
// instruction. A new family is its file and one line in `families` below.
#include "dispatch.h"

#include <array>

#include "../runtime/exception.h"
#include "../runtime/opcodes.h"
#include "../runtime/refderef.h"

namespace {

// Every family's routes are gathered into one table of handler, overlap flag and family name per
// instruction code, built once on the first lookup. The lookups below answer null or false for a
// code outside 0..op::COUNT-1 or one that no route claims.
constexpr const Family* families[] = {
    &scalarfamily, &structuralfamily, &stackfamily, &controlfamily, &iofamily,
    &functionfamily, &variablefamily,
    &tracingfamily,
    &assemblefamily,
};

struct Table {
    std::array<Handler, op::COUNT> handlers{};
    std::array<bool, op::COUNT> overlaps{};
    std::array<const char*, op::COUNT> names{};
    int conflict = -1;  // the first instruction routed twice
};

Table gather() {
    Table t;
    for (const Family* f : families)
        for (size_t i = 0; i < f->count; ++i) {
            const Route& r = f->routes[i];
            // A route reaching past op::COUNT is cut at the table's end, and one whose first
            // exceeds its last fills nothing.
            for (int c = r.first; c <= r.last && c < op::COUNT; ++c) {
                // A later route overwrites an earlier one for the same code, but conflict keeps
                // only the first code claimed twice.
                if (t.handlers[size_t(c)] && t.conflict < 0) t.conflict = c;
                t.handlers[size_t(c)] = r.handler;
                t.overlaps[size_t(c)] = f->overlaps;
                t.names[size_t(c)] = f->name;
            }
        }
    return t;
}

const Table& table() {
    // A function-local static is built on first use, once, even across threads.
    static const Table t = gather();
    return t;
}

}  // namespace

Handler handlerof(int code) {
    if (code < 0 || code >= op::COUNT) return nullptr;
    return table().handlers[size_t(code)];
}

int doublerouted() { return table().conflict; }

bool overlapping(int code) {
    if (code < 0 || code >= op::COUNT) return false;
    return table().overlaps[size_t(code)];
}

const char* familyof(int code) {
    if (code < 0 || code >= op::COUNT) return nullptr;
    return table().names[size_t(code)];
}

Outcome refuse(Level& L, int code, DataElement* record, const char* clause) {
    exception(code, &L.sp, record, clause);
    return Outcome::leave;
}

// The entry is released before the pointer moves below it.
void popentry(Level& L) {
    dereferencepoint(L.sp);
    --L.sp;
}

Outcome doesnothing(Level&, DataElement*) { return Outcome::next; }
