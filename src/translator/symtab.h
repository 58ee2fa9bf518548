// Symbol tables and the chain of scopes.
#pragma once
#include <cstdint>
#include "../runtime/value.h"

// One name of a table: a bucket head or an entry chained behind it.
struct HashEntry {
    char* name;            // counted name string; free entries point at the shared empty string
    DataElement* value;    // counted block holding one DataElement
    HashEntry* next;       // next entry of the bucket (each chain ends with an empty sentinel)
    int16_t tablekind;     // 0 large table, 4 small table
};
static_assert(sizeof(HashEntry) == 32, "a HashEntry is 32 bytes");

using HashTable = HashEntry;  // a counted block of bucket heads

// A link of the scope chain (a counted block): one table, searched before its outer links.
struct Scope {
    HashTable* table;
    int64_t pushes;  // extra pushes of the same table onto this link; -1 for a base link
    Scope* outer;    // the enclosing link, null at the base
    Scope* inner;    // the link pushed on this one last (a base link: itself at first)
    Scope* base;     // the context's base link, where searches stop
};

constexpr int LARGEBUCKETS = 65536;  // buckets of a context's base table
constexpr int SMALLBUCKETS = 256;    // buckets of an own table (a definition's or a sentence's)

extern const uint8_t rand8[256];  // the byte permutation of the bucket hash
extern HashEntry fixedsyms[8];    // the entries of the fixed names (#IO, #CT) bound to context 0's system variables
extern char emptyname[];          // the shared name of free entries

// A new large (base) or small table, every bucket empty.
HashTable* makehashtab();
HashTable* makesmallhashtab();
// A new base link for a context's base table.
Scope* makemeaning(HashTable* table);
// Lookup-or-insert of name in one large / small table (null for no name).
HashEntry* hashtab(HashTable* table, char* name);
HashEntry* smallhashtab(HashTable* table, char* name);
// Lookup-or-insert of name in a table of either kind (by its tablekind).
HashEntry* hashtabof(HashTable* table, char* name);
// The same with a counted copy of name, released again when the table
// already had the name: the name stays the caller's. Null for a null table
// or an empty name.
HashEntry* enterin(HashTable* table, const char* name);
// Lookup of name along the chain from scope outwards, up to and including
// stoptable; *outtable gets the last table searched. Null when not found.
HashEntry* getsymandtab(Scope* scope, const char* name, HashTable** outtable, HashTable* stoptable);
// Lookup of name from scope out to its base table (no insert).
HashEntry* checkmeaning(Scope* scope, const char* name);
// getsymandtab without the table found.
HashEntry* checksym_until(Scope* scope, const char* name, HashTable* stoptable);
// checkmeaning, or when not found an insert into the innermost table; *outtable gets the table.
HashEntry* meaning(Scope* scope, char* name, HashTable** outtable);
// Lookup of name in one large / small table (no insert).
HashEntry* checkhash(HashTable* table, const char* name);
HashEntry* checksmallhash(HashTable* table, const char* name);
// Lookup of name in a table of either kind (by its tablekind).
HashEntry* checkhashof(HashTable* table, const char* name);
// Pushes table onto the chain (a new link, or one more push of the innermost when it is the same table).
Scope* pushtable(Scope* scope, HashTable* table);
// Makes an existing link the one inside scope, counting one more push of it.
Scope* pushsymtabs(Scope* scope, Scope* link);
// Undoes one push of the innermost link; returns the new innermost link.
Scope* popsymtabs(Scope* scope);
// Releases an entry's name and value and takes it out of its bucket chain.
void forgethash(HashEntry* entry);
// Empties every bucket of a table.
void hashwipe(HashTable* table);
// Empties one bucket: its head entry and the chain behind it.
void subwipe(HashEntry* entry);

// Pushes a new small table of its own onto the chain (a function definition's
// or a sentence's own names); the caller holds the link's creation count and
// gives it back with `releaseownlink` once the records that refer to the link
// hold their own counts.
Scope* pushowntable(Scope* scope, bool large = false);
// Gives back the creation count of a link made by pushowntable.
void releaseownlink(Scope* link);
// The count a function body holds on its own Scope: taken by a private copy
// of the body, given back by `releasefunctionscope` when a body dies. The
// runtime's release and copy of bodies call them (functionscopehooks).
void retainfunctionscope(void* scope);
void releasefunctionscope(void* scope);
// Makes the runtime's release and copy of function bodies reach these two
// (the hooks `functionscopehooks` of runtime/refderef.h). Called at start-up.
void installfunctionscopehooks();

// Links pushed on the main thread are kept in a registry so that no release by
// a record frees a link that inner links still name as their outer one. This
// frees every registered link that nothing but the registry holds any more and
// that is not on the chain of `keep` (with the own table made for it). `fill`
// calls it before every translation; shutdown may call it with null.
void collectscopes(Scope* keep);
