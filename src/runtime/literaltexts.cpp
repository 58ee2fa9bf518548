// The texts of the polar literals of a function body, as they were written.
//
// The block: a head (the number of entries), the entries in the order of
// their records, then the bytes of the texts. It holds no other block, so
// that it is freed as one.
#include "literaltexts.h"

#include <algorithm>
#include <cstring>

#include "exception.h"

namespace {

struct Head {
    uint32_t count;
    uint32_t unused;
};
using Entry = LiteralTextList::Entry;
static_assert(sizeof(Head) % alignof(Entry) == 0, "the entries follow the head aligned");

const Entry* entriesof(const void* texts) {
    return reinterpret_cast<const Entry*>(static_cast<const Head*>(texts) + 1);
}

// The record with flags 0 that ends a body.
DataElement* bodyend(const DataElement* body) {
    const DataElement* r = body + 1;
    while (r->flags != 0) ++r;
    return const_cast<DataElement*>(r);
}

}  // namespace

void LiteralTextList::add(uint32_t record, const Cell& c, const std::string& text) {
    Entry e{};
    e.record = record;
    e.offset = static_cast<uint32_t>(bytes_.size());
    e.length = static_cast<uint32_t>(text.size());
    e.marks = c.marks;
    e.n = static_cast<uint16_t>(hypercomponents(&c, e.comp));
    if (e.n == 0) return;
    entries_.push_back(e);
    try {
        bytes_ += text;
    } catch (...) {
        entries_.pop_back();
        throw;
    }
}

void* LiteralTextList::block() const {
    if (entries_.empty()) return nullptr;
    const size_t size = sizeof(Head) + entries_.size() * sizeof(Entry) + bytes_.size();
    void* texts = newblock(size);
    Head* head = static_cast<Head*>(texts);
    head->count = static_cast<uint32_t>(entries_.size());
    head->unused = 0;
    char* at = reinterpret_cast<char*>(head + 1);
    std::memcpy(at, entries_.data(), entries_.size() * sizeof(Entry));
    std::memcpy(at + entries_.size() * sizeof(Entry), bytes_.data(), bytes_.size());
    return texts;
}

void* literaltextsof(const DataElement* body) {
    return body ? bodyend(body)->datap : nullptr;
}

void givetexts(DataElement* body, void* texts) {
    if (!texts) return;
    DataElement* end = bodyend(body);
    if (end->datap) exceptionjump(991);  // a body holds one block of texts
    end->datap = texts;
}

void shifttexts(void* texts, uint32_t by) {
    if (!texts) return;
    const uint32_t n = static_cast<const Head*>(texts)->count;
    Entry* e = const_cast<Entry*>(entriesof(texts));
    for (uint32_t i = 0; i < n; ++i) e[i].record += by;
}

const char* keptliteral(const void* texts, uint32_t index, const DataElement* record, size_t* length) {
    if (!texts || record->rank != RK_SCALAR || !record->data) return nullptr;
    const Cell* c = record->data;
    if ((c->kind != KCOMPLEX && c->kind != KQUATERNION && c->kind != KOCTONION) || c->representation != POLAR)
        return nullptr;
    const uint32_t n = static_cast<const Head*>(texts)->count;
    const Entry* first = entriesof(texts);
    const Entry* e = std::lower_bound(first, first + n, index,
                                      [](const Entry& x, uint32_t i) { return x.record < i; });
    if (e == first + n || e->record != index || e->marks != c->marks) return nullptr;
    double comp[8];
    if (hypercomponents(c, comp) != e->n) return nullptr;
    for (int k = 0; k < e->n; ++k)
        if (bitsof(comp[k]) != bitsof(e->comp[k])) return nullptr;
    *length = e->length;
    return reinterpret_cast<const char*>(first + n) + e->offset;
}
