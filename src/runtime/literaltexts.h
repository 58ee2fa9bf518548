// The texts of the polar literals of a function body, kept as they were
// written. A polar literal is stored as the polar form of its cartesian
// value, which may differ from the numbers written by the last bits: its
// listing writes the text itself, which reads back as the same stored
// numbers however often it is read.
//
// A body's texts are one counted block that the body block owns, held by
// the record with flags 0 that ends the body (its data word): a body that
// has none holds null there. The body gives the block back when it dies; a
// private copy of the body (copyfun) takes a count on it.
//
// The block keeps the bytes of the texts, where each one's record is and a
// fingerprint (32 bits) of the numbers and marks the literal was stored as:
// a record that no longer holds them is told by its fingerprint, so that a
// listing converts nothing.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "value.h"

// The texts gathered while a body (or a sentence) is translated, in the
// order of their records, written into the counted block that is handed
// over as it stands.
class LiteralTextList {
public:
    LiteralTextList() = default;
    LiteralTextList(LiteralTextList&& other) noexcept { take(other); }
    LiteralTextList& operator=(LiteralTextList&& other) noexcept {
        if (this != &other) {
            clear();
            take(other);
        }
        return *this;
    }
    LiteralTextList(const LiteralTextList&) = delete;
    LiteralTextList& operator=(const LiteralTextList&) = delete;
    ~LiteralTextList() { clear(); }

    // The polar literal of record `record` (after the last one added), the
    // record at slot, was written as text. Unwinds with 27, nothing added,
    // when there is no room for it.
    void add(uint32_t record, const DataElement* slot, const std::string& text);
    bool empty() const { return count_ == 0; }
    // Gives back what was gathered.
    void clear();
    // Hands over the counted block of the texts (null when there are none);
    // the list is empty after.
    void* block();

private:
    char* block_ = nullptr;  // the head, then the texts
    size_t used_ = 0;
    size_t capacity_ = 0;
    uint32_t count_ = 0;
    uint32_t last_ = 0;  // the record of the last text added
    void take(LiteralTextList& other) noexcept;
};

// The texts a body holds, or null.
void* literaltextsof(const DataElement* body);
// Hands texts (a block of LiteralTextList, or null) to a body whose record
// with flags 0 holds none: the body owns it from now on.
void givetexts(DataElement* body, void* texts);
// The records of the sole holder of texts move `by` places on (a sentence's
// records made a body after its header).
void shifttexts(void* texts, uint32_t by);

// The texts of a body read in the order of its records, as a listing walks
// them.
class KeptTexts {
public:
    explicit KeptTexts(const void* texts);
    // The text of record `index` (asked in increasing order) when that
    // record is still the polar literal the text was read as (a POLAR
    // hypercomplex scalar of the same fingerprint of its marks and stored
    // numbers); null otherwise. *length is the text's length in bytes.
    const char* literal(uint32_t index, const DataElement* record, size_t* length);

private:
    const char* at_ = nullptr;  // the next text's distance, or null after the last
    const char* end_ = nullptr;
    uint32_t record_ = 0;       // the record of the text at at_
    uint32_t print_ = 0;        // its fingerprint
    const char* text_ = nullptr;
    size_t length_ = 0;
    void next();
};
