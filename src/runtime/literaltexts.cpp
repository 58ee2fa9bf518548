// The texts of the polar literals of a function body, as they were written.
//
// The block: a head (the number added to every record's index, and the
// number of bytes after it), then for each text in the order of their
// records the distance from the record of the one before (the first: from
// 0), seven bits to a byte with the high bit on all but the last, the bytes
// of the text and a NUL (no literal holds one). It holds no other block, so
// that it is freed as one.
#include "literaltexts.h"

#include <cstdlib>
#include <cstring>

#include "exception.h"
#include "polarsearch.h"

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

// A number token's text (length bytes at text) as strtod reads it: NUL
// ended, its minus signs 0xAF made '-'. Into buffer when it fits, else into
// spill.
const char* strtodtext(const char* text, size_t length, char* buffer, size_t room, std::string& spill) {
    char* out = buffer;
    if (length >= room) {
        spill.assign(text, length);
        out = spill.data();
    } else {
        std::memcpy(out, text, length);
        out[length] = 0;
    }
    for (size_t i = 0; i < length; ++i)
        if (static_cast<unsigned char>(out[i]) == 0xAF) out[i] = '-';
    return out;
}

// The cell a polar literal's text reads as: its kind's number of components
// (0 when the text is not one), stored components and marks.
int readliteral(const char* text, size_t length, double comp[8], uint16_t* marks) {
    static const char LETTERS[] = "pqrstuv";
    char buffer[256];
    std::string spill;
    const char* p = strtodtext(text, length, buffer, sizeof buffer, spill);
    const bool degrees = *p == 'd';
    if (degrees) ++p;
    const bool radians = *p == 'r';
    if (radians) ++p;
    double in[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    char* end;
    in[0] = std::strtod(p, &end);
    if (end == p) return 0;
    int top = 0;
    while (*end) {
        const char* letter = std::strchr(LETTERS, *end);
        if (!letter) return 0;
        const int k = static_cast<int>(letter - LETTERS) + 1;
        if (k <= top) return 0;
        p = end + 1;
        in[k] = std::strtod(p, &end);
        if (end == p) return 0;
        top = k;
    }
    if (top == 0) return 0;
    const int n = top <= 1 ? 2 : top <= 3 ? 4 : 8;
    polarliteral(n, comp, in, degrees);
    *marks = static_cast<uint16_t>((degrees ? DEGREES : 0) | (radians ? RADIANS : 0));
    return n;
}

}  // namespace

double decimalvalue(const char* text, size_t length) {
    char buffer[64];
    std::string spill;
    return std::strtod(strtodtext(text, length, buffer, sizeof buffer, spill), nullptr);
}

void LiteralTextList::add(uint32_t record, const std::string& text) {
    const size_t before = bytes_.size();
    try {
        for (uint32_t d = record - last_; ; d >>= 7) {
            if (d < 0x80) {
                bytes_ += static_cast<char>(d);
                break;
            }
            bytes_ += static_cast<char>(0x80 | (d & 0x7f));
        }
        bytes_.append(text.data(), text.size() + 1);  // the NUL after it
    } catch (...) {
        bytes_.resize(before);
        throw;
    }
    last_ = record;
    ++count_;
}

void* LiteralTextList::block() const {
    if (count_ == 0) return nullptr;
    void* texts = newblock(sizeof(Head) + bytes_.size());
    Head* head = static_cast<Head*>(texts);
    head->shift = 0;
    head->bytes = static_cast<uint32_t>(bytes_.size());
    std::memcpy(head + 1, bytes_.data(), bytes_.size());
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
    text_ = at_;
    length_ = std::strlen(text_);
    at_ = text_ + length_ + 1;
}

const char* KeptTexts::literal(uint32_t index, const DataElement* record, size_t* length) {
    while (at_ && record_ < index) next();
    if (!at_ || record_ != index) return nullptr;
    if (record->rank != RK_SCALAR || !record->data) return nullptr;
    const Cell* c = record->data;
    if ((c->kind != KCOMPLEX && c->kind != KQUATERNION && c->kind != KOCTONION) || c->representation != POLAR)
        return nullptr;
    double read[8], comp[8];
    uint16_t marks = 0;
    const int n = readliteral(text_, length_, read, &marks);
    if (n == 0 || marks != c->marks || hypercomponents(c, comp) != n) return nullptr;
    for (int k = 0; k < n; ++k)
        if (bitsof(comp[k]) != bitsof(read[k])) return nullptr;
    *length = length_;
    return text_;
}
