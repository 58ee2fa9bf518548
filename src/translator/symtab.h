// Symbol tables and the chain of scopes.
#pragma once
#include <cstdint>
#include "../runtime/value.h"

struct HashEntry {
    char* name;            // counted name string; free entries point at the shared empty string
    DataElement* value;    // counted block holding one DataElement
    HashEntry* next;       // next entry of the bucket (each chain ends with an empty sentinel)
    int16_t tablekind;     // 0 large table, 4 small table
};
static_assert(sizeof(HashEntry) == 32, "a HashEntry is 32 bytes");

using HashTable = HashEntry;  // a counted block of bucket heads

struct Scope {
    HashTable* table;
    int64_t pushes;
    Scope* outer;
    Scope* inner;
    Scope* base;
};

constexpr int LARGEBUCKETS = 65536;
constexpr int SMALLBUCKETS = 256;

extern const uint8_t rand8[256];
extern HashEntry fixedsyms[8];
extern char emptyname[];

HashTable* makehashtab();
HashTable* makesmallhashtab();
Scope* makemeaning(HashTable* table);
HashEntry* hashtab(HashTable* table, char* name);
HashEntry* smallhashtab(HashTable* table, char* name);
HashEntry* getsymandtab(Scope* scope, const char* name, HashTable** outtable, HashTable* stoptable);
HashEntry* checkmeaning(Scope* scope, const char* name);
HashEntry* checksym_until(Scope* scope, const char* name, HashTable* stoptable);
HashEntry* meaning(Scope* scope, char* name, HashTable** outtable);
HashEntry* checkhash(HashTable* table, const char* name);
HashEntry* checksmallhash(HashTable* table, const char* name);
Scope* pushtable(Scope* scope, HashTable* table);
Scope* pushsymtabs(Scope* scope, Scope* link);
Scope* popsymtabs(Scope* scope);
void forgethash(HashEntry* entry);
void hashwipe(HashTable* table);
void subwipe(HashEntry* entry);
int strcomp(const char* a, const char* b);
int stringcmp(const char* a, const char* b);

// Pushes a new small table of its own onto the chain (a function definition's
// or a sentence's own names); the caller holds the link's creation count and
// gives it back with `releaseownlink` once the records that refer to the link
// hold their own counts.
Scope* pushowntable(Scope* scope);
void releaseownlink(Scope* link);
// The count a function body holds on its own Scope: taken by a private copy
// of the body, given back by `releasefunctionscope` when a body dies.
void retainfunctionscope(void* scope);

// Links pushed on the main thread are kept in a registry so that no release by
// a record frees a link that inner links still name as their outer one. This
// frees every registered link that nothing but the registry holds any more and
// that is not on the chain of `keep` (with the own table made for it). `fill`
// calls it before every translation; shutdown may call it with null.
void collectscopes(Scope* keep);
