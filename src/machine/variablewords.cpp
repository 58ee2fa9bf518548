// The variable family: storing into names (ASSIGN, SET), removing them
// (FORGET, WIPE), names computed from values (AT, GET, DO), running values
// (EXECUTE), memoised calls (RESULT, REEVALUATE) and CONTEXT.
#include "dispatch.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "../runtime/address.h"
#include "../runtime/exception.h"
#include "../runtime/memokey.h"
#include "../runtime/refderef.h"
#include "../translator/fill.h"
#include "../translator/symtab.h"
#include "filetext.h"
#include "machine.h"
#include "startup.h"

namespace {

bool isaddress(const DataElement* e) { return e->rank == RK_ADDRESS; }

// The frame slot a local ADDRESS entry names, when it lies in the running
// frame below `limit`; else null.
DataElement* localslot(const Level& L, const DataElement* entry, const DataElement* limit) {
    DataElement* slot = static_cast<DataElement*>(entry->datap);
    if (!slot || slot < L.framebase || slot >= limit) return nullptr;
    return slot;
}

// The table of the current scope's base.
HashTable* basetable(const Level& L) {
    if (!L.scope) return nullptr;
    return L.scope->base ? L.scope->base->table : L.scope->table;
}


// Lookup along the current scope, entered in the innermost table when absent.
HashEntry* meaningof(const Level& L, const char* name) {
    if (!L.scope) return nullptr;
    char* s = stringdup(name);
    HashEntry* e = meaning(L.scope, s, nullptr);
    release(s);
    return e;
}

// The address form of a value as a counted name. A NUL character of the
// value would cut the name short and make it another symbol's name (or none):
// such a form names no symbol (`whole` is false).
struct AddressName {
    size_t length = 0;
    char* text;
    explicit AddressName(DataElement* e) : text(TOAddr(e, 0, &length)) {}
    ~AddressName() { release(text); }
    bool whole() const { return std::memchr(text, 0, length) == nullptr; }
    AddressName(const AddressName&) = delete;
    AddressName& operator=(const AddressName&) = delete;
};

// The value block an ADDRESS entry stands for now, or null when its name is
// gone (a symbol forgotten since the entry was made).
DataElement* addressvalue(Level& L, DataElement* entry) {
    const uint16_t code = entry->scope;
    DataElement* held = static_cast<DataElement*>(entry->datap);
    Scope* cached = static_cast<Scope*>(entry->link);
    if (code == op::SGIG && held && held->flags != 0) return held;
    if (cached && held && L.scope && cached->table == L.scope->table && held->flags != 0) return held;
    if (!entry->name || !L.scope) return nullptr;
    if (HashEntry* e = checkmeaning(L.scope, entry->name)) return e->value;
    HashEntry* e = nullptr;
    if (code == op::SAIL) e = enterin(L.scope->table, entry->name);
    else if (code == op::SAIG || code == op::SGIG) e = enterin(basetable(L), entry->name);
    return e ? e->value : nullptr;
}

// ASSIGN and SET: the value under the ADDRESS entry on top goes into the
// symbol or frame slot; ASSIGN keeps it on the stack, SET moves it.
Outcome store(Level& L, DataElement* record) {
    DataElement* top = L.sp;
    DataElement* value = L.sp - 1;
    if (!isaddress(top)) return refuse(L, 55, record);
    DataElement* target;
    if (top->flags & ISLOCAL) {
        target = localslot(L, top, value);
        if (!target) return refuse(L, 55, record);
    } else {
        target = addressvalue(L, top);
        if (!target) return refuse(L, 23, record);
    }
    const bool set = record->opcode == op::SET;
    DataElement v = *value;
    if (!set) referencepoint(&v);
    DataElement old = *target;
    *target = v;
    popentry(L);
    if (set) --L.sp;  // its references went to the symbol
    dereferencepoint(&old);
    return Outcome::next;
}

// FORGET: the symbol named by the top (an ADDRESS entry's name, else the
// top's address form) is removed.
Outcome forget(Level& L, DataElement* record) {
    DataElement* top = L.sp;
    if (isaddress(top) && (top->flags & ISLOCAL)) return refuse(L, 55, record);
    HashEntry* e;
    if (isaddress(top) && top->name) {
        e = meaningof(L, top->name);
    } else {
        AddressName n(top);
        e = n.whole() ? meaningof(L, n.text) : nullptr;
    }
    if (e) forgethash(e);
    popentry(L);
    return Outcome::next;
}

Outcome wipe(Level& L, DataElement*) {
    if (L.scope) hashwipe(L.scope->table);
    return Outcome::next;
}

// AT: the top becomes the ADDRESS entry of the symbol its address form names.
Outcome at(Level& L, DataElement* record) {
    AddressName n(L.sp);
    if (!n.whole()) return refuse(L, 23, record);
    const char second = n.text[0] ? n.text[1] : 0;
    HashEntry* e = (second == '$' || second == '.' || second == '_') ? meaningof(L, n.text)
                                                                     : enterin(basetable(L), n.text);
    if (!e || !e->value || !e->name) return refuse(L, 23, record);
    DataElement a;
    std::memset(&a, 0, sizeof a);
    a.rank = RK_ADDRESS;
    a.flags = ISADDRESS;
    a.name = e->name;
    a.depth = 1;
    a.scope = 0;
    a.count = uint32_t(std::strlen(e->name));
    a.datap = e->value;
    increment(a.name);
    increment(a.datap);
    dereferencepoint(L.sp);
    *L.sp = a;
    return Outcome::next;
}

// The value of the symbol named by the top's address form in the top's
// place (an empty vector for a symbol without value). True when the symbol
// had a value.
bool fetchnamed(Level& L) {
    AddressName n(L.sp);
    HashEntry* e = n.whole() ? meaningof(L, n.text) : nullptr;
    DataElement v;
    const bool has = e && e->value && e->value->flags != 0;
    if (has) {
        v = *e->value;
        referencepoint(&v);
    } else {
        emptyvector(&v, 0, 0);
    }
    dereferencepoint(L.sp);
    *L.sp = v;
    return has;
}

Outcome get(Level& L, DataElement* record) {
    DataElement* top = L.sp;
    if (!isaddress(top)) {
        fetchnamed(L);
        return Outcome::next;
    }
    DataElement* value;
    if (top->flags & ISLOCAL) {
        value = localslot(L, top, top);
        if (!value || value->rank == RK_VARIABLE) return refuse(L, 23, record);
    } else {
        value = addressvalue(L, top);
        if (!value) return refuse(L, 23, record);
    }
    DataElement v;
    if (value->flags != 0) {
        v = *value;
        referencepoint(&v);
    } else {
        emptyvector(&v, 0, 0);
    }
    dereferencepoint(L.sp);
    *L.sp = v;
    return Outcome::next;
}

Outcome doword(Level& L, DataElement* record) {
    if (!fetchnamed(L)) return Outcome::next;
    return executevalue(L, record);
}


// Runs a text sentence by sentence as nested levels in the current frame.
Outcome executetext(Level& L, DataElement* record, const std::string& text) {
    const char* const start = text.c_str();
    const char* const end = start + text.size() - 2;  // the " ." added is not the text's own
    Programme p;
    const char* cursor = start;
    while (cursor < end) {
        const char* before = cursor;
        const int written = p.translateheld(L, nullptr, &cursor);
        if (written <= 0) break;
        if (!runnested(L, record, p.records.get(), L.scope, L.framebase, L.argumentbase)) return Outcome::leave;
        p.clean();
        // A text that ends early (a NUL byte) or stands still ends here.
        if (!cursor || cursor <= before || *cursor == 0) break;
    }
    return Outcome::next;
}

}  // namespace

Outcome executevalue(Level& L, DataElement* record) {
    DataElement* top = L.sp;
    if (top->rank == RK_FUNCTION && top->body) return callfunction(L, record);
    if (top->rank >= 0 && top->rank <= 1 && (top->flags & HASASCII) && !(top->flags & (COMPLEXED | STRUCTURED))) {
        std::string text;
        text.reserve(size_t(top->count) + 3);
        gathertext(top, text);
        text += " .";
        popentry(L);
        return executetext(L, record, text);
    }
    return refuse(L, 995, record);
}

namespace {

Outcome execute(Level& L, DataElement* record) { return executevalue(L, record); }

// RESULT and REEVALUATE: a call whose one result is remembered under a key
// that tells its arguments and its function from every other (memokey). A
// call whose arguments no key tells apart (a file among them) is not
// remembered: the function is simply called.
Outcome memo(Level& L, DataElement* record) {
    DataElement* f = L.sp;
    if (f->rank != RK_FUNCTION || !f->body) return refuse(L, 975, record);
    DataElement* body = static_cast<DataElement*>(f->body);
    const int arguments = f->arguments;
    if ((body[0].flags & (INOUT | ISPROBABLE)) || arguments < 0) return callfunction(L, record);
    if (entries(L) < arguments + 1) return refuse(L, 800, record);
    DataElement* first = f - arguments;
    size_t capacity = 256;
    char* key = static_cast<char*>(newblock(capacity));
    struct Key {
        char*& k;
        ~Key() { release(k); }
    } keyguard{key};
    if (memokey(first, arguments, f, &key, &capacity) == 0) return callfunction(L, record);
    for (DataElement* a = first; a < f; ++a) a->flags &= ~uint32_t(ISPROBABLE);
    HashTable* table = basetable(L);
    HashEntry* entry = enterin(table, key);
    if (!entry || !entry->value) return refuse(L, 23, record);
    if (record->opcode == op::RESULT && entry->value->flags != 0) {
        DataElement v = *entry->value;
        referencepoint(&v);
        while (L.sp >= first) popentry(L);
        *++L.sp = v;
        return Outcome::next;
    }
    // The function's body stays while its marks may still be set.
    struct Keep {
        DataElement f;
        ~Keep() { dereferencepoint(&f); }
    } keep{*f};
    referencepoint(&keep.f);
    DataElement* header = static_cast<DataElement*>(keep.f.body);
    const Outcome o = callfunction(L, record);
    const long results = L.sp - first + 1;
    // The call may have changed the table: the entry is found again.
    entry = enterin(table, key);
    if (!entry || !entry->value) return o;
    if (results != 1) {
        forgethash(entry);
    } else if (L.sp->flags & ISPROBABLE) {
        forgethash(entry);
        header->flags |= ISPROBABLE;
    } else {
        DataElement v = *L.sp;
        referencepoint(&v);
        DataElement old = *entry->value;
        *entry->value = v;
        dereferencepoint(&old);
    }
    return o;
}

// CONTEXT: changes the scope chain for the rest of the level.
Outcome context(Level& L, DataElement* record) {
    switch (record->operand) {
        case op::SMALL: L.scope = pushowntable(L.scope); break;
        case op::LARGE: L.scope = pushowntable(L.scope, true); break;
        case op::BASIC: L.scope = pushtable(L.scope, basetable(L)); break;
        case op::PREVIOUS: break;
        default:
            if (entries(L) < 1) return refuse(L, 800, record);
            break;
    }
    return Outcome::next;
}

constexpr Route routes[] = {
    {op::ASSIGN, store},
    {op::SET, store},
    {op::FORGET, forget},
    {op::WIPE, wipe},
    {op::AT, at},
    {op::GET, get},
    {op::DO, doword},
    {op::EXECUTE, execute},
    {op::RESULT, memo},
    {op::REEVALUATE, memo},
    {op::CONTEXT, context},
};

}  // namespace

const Family variablefamily = family("variables", routes);
