// The texts of the polar literals of a function body, as they were written.
//
// The block: a head (the number added to every record's index, and the
// number of bytes after it), then for each text in the order of their
// records the distance from the record of the one before (the first: from
// 0), seven bits to a byte with the high bit on all but the last, the
// fingerprint of the cell the literal was read as (four bytes), the bytes
// of the text and a NUL (no literal holds one). It holds no other block,
// so that it is freed as one.
#include "literaltexts.h"

#include <cstring>

#include "exception.h"
#include "refderef.h"

namespace {

struct Head {
    uint32_t shift;  // added to the index of every record
    uint32_t bytes;  // of the texts after the head
};

// The record with flags 0 that ends a body.
DataElement* bodyend(const DataElement* body) {
    const DataElement* r = body + 1;
    while (r->flags != 0) ++r;
    return const_cast<DataElement*>(r);
}

// The fingerprint of a POLAR cell: its marks and the bits of its n stored
// components, mixed into 32 bits.
uint32_t fingerprint(const Cell& c, const double* comp, int n) {
    uint64_t h = 0x9E3779B97F4A7C15u * (static_cast<uint64_t>(c.marks) + 1);
    for (int k = 0; k < n; ++k) {
        h ^= static_cast<uint64_t>(bitsof(comp[k]));
        h *= 0xBF58476D1CE4E5B9u;
        h ^= h >> 31;
    }
    return static_cast<uint32_t>(h ^ (h >> 32));
}

// The fingerprint of a scalar record's POLAR hypercomplex cell, or false
// when it holds none.
bool polarprint(const DataElement* record, uint32_t* print) {
    if (record->rank != RK_SCALAR || !record->data) return false;
    const Cell* c = record->data;
    if ((c->kind != KCOMPLEX && c->kind != KQUATERNION && c->kind != KOCTONION) || c->representation != POLAR)
        return false;
    double comp[8];
    const int n = hypercomponents(c, comp);
    if (n == 0) return false;
    *print = fingerprint(*c, comp, n);
    return true;
}

}  // namespace

void LiteralTextList::add(uint32_t record, const DataElement* slot, const std::string& text) {
    uint32_t print;
    if (!polarprint(slot, &print)) return;
    char head[5 + sizeof print];
    size_t h = 0;
    for (uint32_t d = record - last_;; d >>= 7) {
        if (d < 0x80) {
            head[h++] = static_cast<char>(d);
            break;
        }
        head[h++] = static_cast<char>(0x80 | (d & 0x7f));
    }
    std::memcpy(head + h, &print, sizeof print);
    h += sizeof print;
    const size_t need = (block_ ? used_ : sizeof(Head)) + h + text.size() + 1;
    if (need > capacity_) {
        // A size class of the allocator filled: a power of two less the
        // counted block's head and the class word in front of it.
        constexpr size_t FRONT = sizeof(CountedBlock) + 8;
        size_t capacity = 256 - FRONT;
        while (capacity < need) capacity = 2 * (capacity + FRONT) - FRONT;
        block_ = static_cast<char*>(block_ ? Reallocate(block_, capacity) : newblock(capacity));
        if (used_ == 0) used_ = sizeof(Head);
        capacity_ = capacity;
    }
    char* at = block_ + used_;
    std::memcpy(at, head, h);
    std::memcpy(at + h, text.c_str(), text.size() + 1);  // the NUL after it
    used_ = need;
    last_ = record;
    ++count_;
}

void LiteralTextList::clear() {
    release(block_);
    block_ = nullptr;
    used_ = capacity_ = 0;
    count_ = last_ = 0;
}

void* LiteralTextList::block() {
    if (count_ == 0) {
        clear();
        return nullptr;
    }
    Head* head = reinterpret_cast<Head*>(block_);
    head->shift = 0;
    head->bytes = static_cast<uint32_t>(used_ - sizeof(Head));
    void* texts = block_;
    block_ = nullptr;
    clear();
    return texts;
}

void LiteralTextList::take(LiteralTextList& other) noexcept {
    block_ = other.block_;
    used_ = other.used_;
    capacity_ = other.capacity_;
    count_ = other.count_;
    last_ = other.last_;
    other.block_ = nullptr;
    other.used_ = other.capacity_ = 0;
    other.count_ = other.last_ = 0;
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
    if (texts) static_cast<Head*>(texts)->shift += by;
}

KeptTexts::KeptTexts(const void* texts) {
    if (!texts) return;
    const Head* head = static_cast<const Head*>(texts);
    at_ = reinterpret_cast<const char*>(head + 1);
    end_ = at_ + head->bytes;
    record_ = head->shift;
    next();
}

void KeptTexts::next() {
    if (at_ == end_) {
        at_ = nullptr;
        return;
    }
    uint32_t d = 0;
    for (int shift = 0;; shift += 7) {
        const auto b = static_cast<unsigned char>(*at_++);
        d |= static_cast<uint32_t>(b & 0x7f) << shift;
        if (b < 0x80) break;
    }
    record_ += d;
    std::memcpy(&print_, at_, sizeof print_);
    text_ = at_ + sizeof print_;
    length_ = std::strlen(text_);
    at_ = text_ + length_ + 1;
}

const char* KeptTexts::literal(uint32_t index, const DataElement* record, size_t* length) {
    while (at_ && record_ < index) next();
    if (!at_ || record_ != index) return nullptr;
    uint32_t print;
    if (!polarprint(record, &print) || print != print_) return nullptr;
    *length = length_;
    return text_;
}
