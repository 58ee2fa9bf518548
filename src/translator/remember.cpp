// REMEMBER and the symbol listings.
//
// A name is written so that reading the text back gives the same name: the
// quoted form (the bytes 0x02 and 0x03 around it) where the translator takes
// it as it stands, otherwise the name as a character string whose address
// form is the name, made a symbol by AT. Symbols without a value are skipped.
#include "remember.h"

#include <cstring>

#include "../runtime/exception.h"
#include "../runtime/printer.h"
#include "../runtime/refderef.h"

namespace {

int bucketcount(const HashTable* table) { return table[0].tablekind == 4 ? SMALLBUCKETS : LARGEBUCKETS; }

bool emptyentry(const HashEntry* e) { return !e->name || e->name[0] == 0; }

// Every symbol of a table, bucket by bucket, each chain up to its sentinel.
template <typename Visit>
void eachsymbol(HashTable* table, Visit visit) {
    const int n = bucketcount(table);
    for (int i = 0; i < n; ++i)
        for (HashEntry* e = &table[i]; e && !emptyentry(e); e = e->next) visit(e);
}

// Whether the quoted form reads back as this very name: a name that begins
// with a prefix byte would lose it, and 0x03 would end the quote early.
bool quotable(const char* name) {
    if (name[0] == '_' || name[0] == '$' || name[0] == '.' || name[0] == '%') return false;
    return std::strchr(name, 0x03) == nullptr;
}

// The name as a character string literal (full form), then AT.
void writestringname(FILE* f, const char* name) {
    const size_t n = std::strlen(name);
    Cell* cells = newcells(n);
    for (size_t i = 0; i < n; ++i) {
        std::memset(&cells[i], 0, sizeof(Cell));
        cells[i].kind = KASCII;
        cells[i].value.i[0] = static_cast<unsigned char>(name[i]);
    }
    DataElement s;
    std::memset(&s, 0, sizeof s);
    s.rank = 1;
    s.flags = HASASCII | shapeflags(1, uint32_t(n));
    s.depth = 1;
    s.count = uint32_t(n);
    s.last = int32_t(n) - 1;
    s.data = cells;
    const int64_t length = int64_t(n);
    s.shape = makeshape(1, &length);
    struct Held {
        DataElement& s;
        ~Held() { dereferencepoint(&s); }
    } held{s};
    disass(f, "", &s, 0, 1);
    std::fputs(" AT SET\n", f);
}

void writesymbol(FILE* f, HashEntry* e) {
    PrintOut = 1;
    DataElement copy = *e->value;
    disass(f, "", &copy, 0, 1);
    PrintOut = 0;
    if (quotable(e->name)) std::fprintf(f, " @\x02%s\x03 SET\n", e->name);
    else writestringname(f, e->name);
}

}  // namespace

// Each definition is a sentence of its own: one that the translator refuses
// when the file is read back loses only its own symbol. A listing without
// symbols is the line ".\n" alone.
void remember(FILE* file, Scope* scope) {
    FullFormListing listing;
    bool any = false;
    for (Scope* link = scope; link; link = link->outer) {
        if (!link->table) continue;
        eachsymbol(link->table, [&](HashEntry* e) {
            if (!e->value || e->value->flags == 0) return;  // never assigned
            if (std::strcmp(e->name, "#IO") == 0 || std::strcmp(e->name, "#CT") == 0) return;
            writesymbol(file, e);
            endsentence(file);
            any = true;
        });
    }
    if (!any) endsentence(file);
    std::fflush(file);
}

void list_symbols(DataElement* result, HashTable* table, char prefix) {
    if (!table) return;
    eachsymbol(table, [&](HashEntry* e) {
        if (e->name[0] != prefix) return;
        const size_t n = std::strlen(e->name);
        // The name as a character vector, one cell per byte.
        DataElement* sub = newsubarray();
        std::memset(static_cast<void*>(sub), 0, sizeof *sub);
        Cell* cells = newcells(n);
        for (size_t i = 0; i < n; ++i) {
            std::memset(&cells[i], 0, sizeof(Cell));
            cells[i].kind = KASCII;
            cells[i].value.i[0] = static_cast<unsigned char>(e->name[i]);
        }
        const int64_t length = int64_t(n);
        sub->rank = 1;
        sub->flags = ISVECTOR | HASASCII;
        sub->depth = 1;
        sub->count = uint32_t(n);
        sub->first = 0;
        sub->last = int32_t(n) - 1;
        sub->data = cells;
        sub->shape = makeshape(1, &length);
        // The result grows by one nested cell.
        const uint32_t count = result->count + 1;
        result->data = static_cast<Cell*>(Reallocate(result->data, sizeof(Cell) * count));
        Cell* c = &result->data[count - 1];
        std::memset(c, 0, sizeof *c);
        c->kind = KSUBARRAY;
        c->value.p[0] = sub;
        result->count = count;
        result->last = int32_t(count) - 1;
        result->shape[0].value.i[0] = count;
        result->depth = 2;
        result->flags = (result->flags & ~ISEMPTY) | STRUCTURED;
    });
}
