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
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "value.h"

// The texts gathered while a body (or a sentence) is translated, each with
// the index of its record and the cell it was read as.
class LiteralTextList {
public:
    // The polar literal of record `record`, read as the cell c from text.
    void add(uint32_t record, const Cell& c, const std::string& text);
    bool empty() const { return entries_.empty(); }
    void clear() {
        entries_.clear();
        bytes_.clear();
    }
    // The counted block of the texts, or null when there are none. Unwinds
    // with 27 when there is no room for it.
    void* block() const;

    struct Entry {
        uint32_t record;  // the record's index in its body
        uint32_t offset;  // of its text among the bytes after the entries
        uint32_t length;
        uint16_t marks;   // the cell's marks (DEGREES, RADIANS)
        uint16_t n;       // its components: 2, 4 or 8
        double comp[8];   // as stored
    };

private:
    std::vector<Entry> entries_;
    std::string bytes_;
};

// The texts a body holds, or null.
void* literaltextsof(const DataElement* body);
// Hands texts (a block of LiteralTextList, or null) to a body whose record
// with flags 0 holds none: the body owns it from now on.
void givetexts(DataElement* body, void* texts);
// The records of the sole holder of texts move `by` places on (a sentence's
// records made a body after its header).
void shifttexts(void* texts, uint32_t by);
// The text of record `index` of a body holding texts, when that record is
// still the polar literal the text was read as (its cell's kind,
// representation, marks and stored numbers); null otherwise. *length is the
// text's length in bytes.
const char* keptliteral(const void* texts, uint32_t index, const DataElement* record, size_t* length);
