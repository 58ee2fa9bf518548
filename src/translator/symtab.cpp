// Symbol tables and the chain of scopes.
//
// A table is a counted block of bucket heads (65,536 for a large table, 256
// for a small one); further entries of a bucket are separate one-entry blocks,
// and every chain ends with an empty sentinel. Names are hashed with a Pearson
// hash over `rand8`. `#IO` and `#CT` never enter a table: they are answered by
// the fixed entries 2 and 6 of `fixedsyms`, bound to the system-variable slots.
//
// Lifetime of scope links: a link is a counted block, and records that bind a
// name hold one count on the link that was current when they were written.
// Links pushed on the main thread are also kept in a registry that holds one
// count of its own, so that no release by a record ever frees a link whose
// inner links still point at it as their outer one. `collectscopes` frees the
// registered links that nothing but the registry holds any more, innermost
// first, together with the own tables that the translator made for them.
#include "symtab.h"

#include <cstdio>
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "../runtime/exception.h"
#include "../runtime/refderef.h"

const uint8_t rand8[256] = {
    131, 127, 112, 67,  241, 22,  74,  191, 121, 220, 205, 130, 162, 152, 139, 44,
    237, 249, 50,  87,  137, 36,  54,  202, 156, 113, 145, 136, 254, 15,  7,   110,
    82,  132, 184, 134, 128, 27,  31,  11,  72,  12,  5,   122, 99,  142, 159, 154,
    89,  124, 55,  203, 13,  195, 83,  210, 91,  84,  255, 193, 58,  148, 126, 86,
    179, 138, 192, 143, 26,  30,  185, 120, 246, 68,  151, 80,  140, 242, 176, 70,
    114, 201, 173, 232, 71,  4,   155, 209, 163, 92,  97,  189, 129, 119, 64,  248,
    60,  240, 211, 66,  125, 197, 45,  216, 160, 96,  161, 77,  81,  228, 186, 244,
    65,  178, 194, 42,  3,   208, 164, 167, 105, 25,  213, 118, 117, 214, 146, 123,
    20,  9,   188, 238, 230, 10,  190, 111, 247, 23,  175, 38,  206, 174, 59,  0,
    37,  231, 40,  168, 165, 109, 251, 46,  243, 85,  225, 106, 171, 239, 212, 234,
    235, 48,  217, 73,  166, 200, 104, 252, 75,  229, 39,  250, 116, 24,  52,  135,
    57,  88,  62,  215, 150, 157, 8,   33,  226, 69,  182, 29,  141, 183, 227, 187,
    253, 180, 47,  103, 28,  102, 19,  43,  78,  35,  51,  147, 34,  221, 153, 233,
    90,  177, 98,  198, 245, 16,  41,  204, 172, 61,  144, 63,  207, 94,  101, 2,
    17,  158, 6,   18,  32,  115, 133, 49,  224, 21,  170, 169, 76,  1,   108, 236,
    149, 223, 199, 53,  222, 219, 218, 56,  79,  181, 107, 95,  100, 93,  14,  196,
};

char emptyname[1] = {0};
HashEntry fixedsyms[8] = {};

namespace {

constexpr int16_t LARGEKIND = 0;
constexpr int16_t SMALLKIND = 4;

bool isempty(const HashEntry* e) { return e->name == nullptr || e->name == emptyname || e->name[0] == 0; }

void makeempty(HashEntry* e, int16_t kind) {
    e->name = emptyname;
    e->value = nullptr;
    e->next = nullptr;
    e->tablekind = kind;
}

bool issmall(const HashTable* table) { return table[0].tablekind == SMALLKIND; }

int buckets(const HashTable* table) { return issmall(table) ? SMALLBUCKETS : LARGEBUCKETS; }

unsigned smallbucket(const char* s) {
    const unsigned char* u = reinterpret_cast<const unsigned char*>(s);
    size_t n = std::strlen(s);
    unsigned h = u[0];
    for (size_t i = 1; i <= n; ++i) h = rand8[(h ^ u[i]) & 0xFF];
    return h;
}

unsigned largebucket(const char* s) {
    const unsigned char* u = reinterpret_cast<const unsigned char*>(s);
    size_t n = std::strlen(s);
    unsigned a = u[0], b = (u[0] + 1u) & 0xFF;
    for (size_t i = 1; i <= n; ++i) {
        a = rand8[(a ^ u[i]) & 0xFF];
        b = rand8[(b ^ u[i]) & 0xFF];
    }
    return a * 256 + b;
}

// A zero entry (null name, kind 0) is an empty entry of a large table, so a
// large table is taken cleared and its pages are written only when used.
HashTable* maketable(int n, int16_t kind) {
    if (kind == LARGEKIND) return static_cast<HashTable*>(newblockzero(sizeof(HashEntry) * n));
    HashTable* t = static_cast<HashTable*>(newblock(sizeof(HashEntry) * n));
    for (int i = 0; i < n; ++i) makeempty(&t[i], kind);
    return t;
}

// Which fixed entry answers a name: 2 for "#IO", 6 for "#CT", -1 otherwise.
int fixedslot(const char* name) {
    if (std::strcmp(name, "#IO") == 0) return QUAD_IO;
    if (std::strcmp(name, "#CT") == 0) return QUAD_CT;
    return -1;
}

// The value of a system-variable slot as its fixed entry last saw it: the
// entry holds it as any holder does (its shape and data blocks, and what its
// cells reach by the rules of refderef), from the lookup until the slot has
// been given other blocks (by SET, or a new start) or the entry is forgotten.
// Given back deeply: a block that the hold kept alive is released with
// everything behind its cells.
DataElement held[8];

void hold(int slot, const DataElement* now) {
    DataElement& h = held[slot];
    if (h.shape == now->shape && h.data == now->data) return;
    DataElement old = h;
    h = *now;
    referencepoint(&h);
    dereferencepoint(&old);
}

void unhold(int slot) {
    DataElement old = held[slot];
    held[slot] = DataElement{};
    dereferencepoint(&old);
}

// Binds a fixed entry to its system-variable slot of context 0.
HashEntry* fixedentry(int slot, char* name) {
    HashEntry* e = &fixedsyms[slot];
    if (e->name != name) {
        increment(name);
        // The entry owned one count of the string it held before.
        if (e->name && e->name != emptyname) release(e->name);
        e->name = name;
    }
    DataElement* q = &quads[0][slot];
    e->value = q;
    e->next = nullptr;
    hold(slot, q);
    // The slot stands as the entry's value block: releases never free it.
    __atomic_store_n(&blockheader(q)->refcount, int64_t(999999999), __ATOMIC_RELEASE);
    if (slot == QUAD_CT) {
        if (!q->data || q->data[0].kind == KOCTONION) {
            std::fputs("WARNING/ERROR: The #CT value is not numerically specified, unspecified results can be "
                       "expected from verbs depending on the Comparison Tolerance",
                       stderr);
        } else if (q->data[0].kind == KINTEGER && !(q->flags & (ISSCALAR | ISONEELEMENT))) {
            q->flags |= COMPLEXED;
        }
    }
    return e;
}

// A fixed entry found without entering (already bound), or null.
HashEntry* fixedfound(const char* name) {
    int slot = fixedslot(name);
    if (slot < 0) return nullptr;
    HashEntry* e = &fixedsyms[slot];
    return e->value ? e : nullptr;
}

// Lookup-or-insert in one bucket chain.
HashEntry* enter(HashEntry* head, char* name, int16_t kind) {
    HashEntry* e = head;
    for (;;) {
        if (isempty(e)) break;
        if (std::strcmp(e->name, name) == 0) {
            release(name);
            return e;
        }
        if (!e->next) break;  // a fixed entry never sits in a chain; be safe anyway
        e = e->next;
    }
    // e is the chain's empty last entry: it becomes the symbol. Its successor
    // and value are made before anything is written into it.
    HashEntry* sentinel = static_cast<HashEntry*>(newblock(sizeof(HashEntry)));
    makeempty(sentinel, kind);
    DataElement* value;
    try {
        value = static_cast<DataElement*>(newblockzero(sizeof(DataElement)));
    } catch (...) {
        freeblock(sentinel);
        throw;
    }
    value->rank = RK_ADDRESS;
    value->flags = 0;
    increment(name);
    e->name = name;
    e->value = value;
    e->next = sentinel;
    e->tablekind = kind;
    return e;
}

HashEntry* find(HashEntry* head, const char* name) {
    for (HashEntry* e = head; e; e = e->next) {
        if (isempty(e)) return nullptr;
        if (std::strcmp(e->name, name) == 0) return e;
    }
    return nullptr;
}

// Releases what an entry holds (its value and its name) and leaves it empty.
void dropentry(HashEntry* e) {
    if (e->value) {
        dereferencepoint(e->value);
        DataElement* v = e->value;
        // Records bound to the symbol may still hold its value block: they
        // find it without value from now on, never pointing at what was freed.
        std::memset(static_cast<void*>(v), 0, sizeof *v);
        v->rank = RK_ADDRESS;
        release(v);
        e->value = nullptr;
    }
    if (e->name && e->name != emptyname) release(e->name);
    e->name = emptyname;
}

// ---------------------------------------------------------------------------
// The registry of scope links pushed on the main thread.

struct Registered {
    bool owntable;  // the table was made for this link alone (an own table)
};

std::unordered_map<Scope*, Registered>& registry() {
    static auto* r = new std::unordered_map<Scope*, Registered>();
    return *r;
}

std::unordered_set<HashTable*>& basetables() {
    static auto* t = new std::unordered_set<HashTable*>();
    return *t;
}

std::unordered_set<Scope*>& baselinks() {
    static auto* l = new std::unordered_set<Scope*>();
    return *l;
}

// Guards the registry and the sets of base links and tables: function bodies
// may die on any thread.
std::mutex& registrylock() {
    static std::mutex m;
    return m;
}

bool registered(Scope* s) { return registry().count(s) != 0; }

// Holders of a link other than the registry.
int64_t holders(Scope* s) {
    int64_t c = blockcount(s);
    if (c < 0) return c;
    std::lock_guard<std::mutex> lock(registrylock());
    return registered(s) ? c - 1 : c;
}

void registerlink(Scope* s, bool owntable) {
    if (thisprocessor != 0) return;
    std::lock_guard<std::mutex> lock(registrylock());
    registry().emplace(s, Registered{owntable});
    increment(s);
}

}  // namespace

// ---------------------------------------------------------------------------

HashTable* makehashtab() { return maketable(LARGEBUCKETS, LARGEKIND); }

HashTable* makesmallhashtab() { return maketable(SMALLBUCKETS, SMALLKIND); }

Scope* makemeaning(HashTable* table) {
    Scope* s = static_cast<Scope*>(newblock(sizeof(Scope)));
    s->table = table;
    s->pushes = -1;
    s->outer = nullptr;
    s->inner = s;
    s->base = s;
    std::lock_guard<std::mutex> lock(registrylock());
    basetables().insert(table);
    baselinks().insert(s);
    return s;
}

HashEntry* hashtab(HashTable* table, char* name) {
    if (!table || !name) return nullptr;
    int slot = fixedslot(name);
    if (slot >= 0) return fixedentry(slot, name);
    if (name[0] == 0) return nullptr;
    return enter(&table[largebucket(name)], name, LARGEKIND);
}

HashEntry* smallhashtab(HashTable* table, char* name) {
    if (!table || !name) return nullptr;
    int slot = fixedslot(name);
    if (slot >= 0) return fixedentry(slot, name);
    if (name[0] == 0) {
        HashEntry* e = &table[0];
        while (!isempty(e) && e->next) e = e->next;
        return e;
    }
    return enter(&table[smallbucket(name)], name, SMALLKIND);
}

HashEntry* hashtabof(HashTable* table, char* name) {
    return issmall(table) ? smallhashtab(table, name) : hashtab(table, name);
}

HashEntry* checkhashof(HashTable* table, const char* name) {
    return issmall(table) ? checksmallhash(table, name) : checkhash(table, name);
}

HashEntry* enterin(HashTable* table, const char* name) {
    // An empty name enters nothing: no copy is made that no entry would own.
    if (!table || !name || name[0] == 0) return nullptr;
    char* s = stringdup(name);
    HashEntry* e = hashtabof(table, s);
    if (e && e->name == s) release(s);
    return e;
}

HashEntry* checkhash(HashTable* table, const char* name) {
    if (!table || !name || name[0] == 0) return nullptr;
    if (HashEntry* f = fixedfound(name)) return f;
    return find(&table[largebucket(name)], name);
}

HashEntry* checksmallhash(HashTable* table, const char* name) {
    if (!table || !name || name[0] == 0) return nullptr;
    if (HashEntry* f = fixedfound(name)) return f;
    return find(&table[smallbucket(name)], name);
}

HashEntry* getsymandtab(Scope* scope, const char* name, HashTable** outtable, HashTable* stoptable) {
    if (!name || name[0] == 0) return nullptr;
    for (Scope* s = scope; s; s = s->outer) {
        HashTable* t = s->table;
        if (t) {
            if (outtable) *outtable = t;
            HashEntry* e = issmall(t) ? checksmallhash(t, name) : checkhash(t, name);
            if (e) return e;
            if (t == stoptable) break;
        }
    }
    return nullptr;
}

HashEntry* checksym_until(Scope* scope, const char* name, HashTable* stoptable) {
    HashTable* t = nullptr;
    return getsymandtab(scope, name, &t, stoptable);
}

HashEntry* checkmeaning(Scope* scope, const char* name) {
    if (!scope) return nullptr;
    HashTable* stop = scope->base ? scope->base->table : nullptr;
    return checksym_until(scope, name, stop);
}

HashEntry* meaning(Scope* scope, char* name, HashTable** outtable) {
    if (outtable) *outtable = nullptr;
    if (!scope) return nullptr;
    HashTable* stop = scope->base ? scope->base->table : nullptr;
    HashTable* found = nullptr;
    if (HashEntry* e = getsymandtab(scope, name, &found, stop)) {
        if (outtable) *outtable = found;
        return e;
    }
    HashTable* t = scope->table;
    if (!t) return nullptr;
    if (outtable) *outtable = t;
    return issmall(t) ? smallhashtab(t, name) : hashtab(t, name);
}

Scope* pushtable(Scope* scope, HashTable* table) {
    if (scope->table == table) {
        if (scope->pushes >= 0) ++scope->pushes;
        return scope;
    }
    Scope* s = static_cast<Scope*>(newblock(sizeof(Scope)));
    s->table = table;
    s->pushes = 1;
    s->outer = scope;
    s->inner = nullptr;
    s->base = scope->base;
    scope->inner = s;
    registerlink(s, false);
    return s;
}

Scope* pushowntable(Scope* scope, bool large) {
    HashTable* t = large ? makehashtab() : makesmallhashtab();
    Scope* s;
    try {
        s = static_cast<Scope*>(newblock(sizeof(Scope)));
    } catch (...) {
        freeblock(t);
        throw;
    }
    s->table = t;
    s->pushes = 1;
    s->outer = scope;
    s->inner = nullptr;
    s->base = scope->base;
    scope->inner = s;
    registerlink(s, true);
    return s;
}

Scope* pushsymtabs(Scope* scope, Scope* link) {
    if (scope != link) {
        scope->inner = link;
        if (link->pushes >= 0) ++link->pushes;
    }
    return link;
}

Scope* popsymtabs(Scope* scope) {
    if (!scope) return nullptr;
    if (scope->pushes > 0) {
        --scope->pushes;
        return scope;
    }
    Scope* outer = scope->outer;
    scope->inner = nullptr;
    if (holders(scope) == 1 && scope->table) {
        HashTable* t = scope->table;
        int n = buckets(t);
        for (int i = 0; i < n; ++i)
            if (!isempty(&t[i])) subwipe(&t[i]);
    }
    release(scope);
    return outer;
}

void subwipe(HashEntry* entry) {
    if (!entry || isempty(entry)) return;
    int16_t kind = entry->tablekind;
    dropentry(entry);
    HashEntry* next = entry->next;
    entry->next = nullptr;
    while (next) {
        HashEntry* after = next->next;
        if (!isempty(next)) dropentry(next);
        freeblock(next);
        next = after;
    }
    entry->tablekind = kind;
}

void hashwipe(HashTable* table) {
    if (!table) return;
    int n = buckets(table);
    for (int i = 0; i < n; ++i)
        if (!isempty(&table[i])) subwipe(&table[i]);
}

void forgethash(HashEntry* entry) {
    if (!entry || isempty(entry)) return;
    if (entry >= fixedsyms && entry < fixedsyms + 8) {
        // The slot itself stays as it is: the entry gives back what it holds.
        int slot = static_cast<int>(entry - fixedsyms);
        unhold(slot);
        entry->value = nullptr;
        release(entry->name);
        entry->name = emptyname;
        return;
    }
    dropentry(entry);
    HashEntry* next = entry->next;
    if (!next) return;
    entry->name = next->name;
    entry->value = next->value;
    entry->next = next->next;
    freeblock(next);
}

void collectscopes(Scope* keep) {
    if (thisprocessor != 0) return;
    {
        // Most translations find nothing to free: the links that only the
        // registry holds are counted first, without asking for storage, and
        // when all of them are on the chain kept there is nothing to do.
        std::lock_guard<std::mutex> lock(registrylock());
        auto& reg = registry();
        size_t single = 0;
        for (auto& entry : reg) single += blockcount(entry.first) == 1;
        if (single == 0) return;
        size_t kept = 0;
        for (Scope* s = keep; s; s = s->outer) kept += blockcount(s) == 1 && reg.count(s) != 0;
        if (kept == single) return;
    }
    std::unordered_set<Scope*> live;
    for (Scope* s = keep; s; s = s->outer) live.insert(s);
    for (;;) {
        // Under the lock: the links that only the registry holds, innermost first.
        std::vector<std::pair<Scope*, bool>> dead;  // link, its own table to free
        {
            std::lock_guard<std::mutex> lock(registrylock());
            auto& reg = registry();
            std::unordered_set<Scope*> outers;
            for (auto& [s, r] : reg) outers.insert(s->outer);
            std::unordered_set<Scope*> dying;
            for (auto& [s, r] : reg)
                if (blockcount(s) == 1 && !live.count(s) && !outers.count(s)) dying.insert(s);
            // An own table outlives its link while other links (a call's link
            // over it) still name it: the first of them that stays takes over
            // the table, and it is freed with the last link that names it.
            std::unordered_map<HashTable*, Scope*> heirs;
            for (auto& [s, r] : reg)
                if (s->table && !dying.count(s)) heirs.emplace(s->table, s);
            std::unordered_set<HashTable*> owned;
            for (Scope* s : dying)
                if (reg[s].owntable && s->table && !basetables().count(s->table)) owned.insert(s->table);
            // Nothing below asks for storage: when there is none, the registry
            // is left as it was.
            dead.reserve(dying.size());
            for (Scope* s : dying) {
                bool freetable = false;
                if (owned.count(s->table)) {
                    auto heir = heirs.find(s->table);
                    if (heir != heirs.end()) reg[heir->second].owntable = true;
                    else freetable = true;
                    owned.erase(s->table);
                }
                dead.emplace_back(s, freetable);
            }
            for (auto& d : dead) reg.erase(d.first);
        }
        if (dead.empty()) return;
        // Wiping a table may release functions and so further links.
        for (auto& [s, owntable] : dead) {
            if (owntable) {
                HashTable* t = s->table;
                hashwipe(t);
                release(t);
            }
            release(s);
        }
    }
}

void releaseownlink(Scope* link) {
    if (link) release(link);
}

// A dying function body gives back its FUNCTIONEND record's count on the
// function's scope link (called by the release of function bodies, on any
// thread). Only links of these tables are touched, and never their last count
// (the registry's, or a context's own on its base link): freeing is left to
// `collectscopes` and to the context's owner.
void releasefunctionscope(void* scope) {
    Scope* s = static_cast<Scope*>(scope);
    if (!s) return;
    std::lock_guard<std::mutex> lock(registrylock());
    if (!registered(s) && !baselinks().count(s)) return;
    int64_t* c = &blockheader(s)->refcount;
    int64_t v = __atomic_load_n(c, __ATOMIC_RELAXED);
    while (v > 1 && !__atomic_compare_exchange_n(c, &v, v - 1, true, __ATOMIC_ACQ_REL, __ATOMIC_RELAXED)) {
    }
}

// A private copy of a function body takes the count that its death gives back
// through `releasefunctionscope`: the same links, counted the same way.
void retainfunctionscope(void* scope) {
    Scope* s = static_cast<Scope*>(scope);
    if (!s) return;
    std::lock_guard<std::mutex> lock(registrylock());
    if (!registered(s) && !baselinks().count(s)) return;
    increment(s);
}

void installfunctionscopehooks() {
    functionscopehooks = FunctionScopeHooks{releasefunctionscope, retainfunctionscope};
}
