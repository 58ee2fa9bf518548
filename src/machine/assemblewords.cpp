// The assembler family: text to functions (ASSEMBLE) and values or functions
// back to text (DISASSEMBLE, and its display form FORMTEXT / TEXTFORM).
#include "dispatch.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "../runtime/exception.h"
#include "../runtime/literaltexts.h"
#include "../runtime/opcodes.h"
#include "../runtime/printer.h"
#include "../runtime/refderef.h"
#include "../translator/fill.h"
#include "filetext.h"
#include "machine.h"
#include "startup.h"

namespace {

// A character value that ASSEMBLE takes: a scalar or vector of ascii cells,
// neither nested nor mixed.
bool assemblable(const DataElement* e) {
    if (e->rank < 0 || e->rank > 1) return false;
    if (e->flags & (COMPLEXED | STRUCTURED)) return false;
    if (e->count == 0 || !e->data) return true;
    if (!(e->flags & HASASCII)) return false;
    for (uint32_t from = 0; from < e->count; from += POLLCELLS) {
        const uint32_t to = e->count - from > POLLCELLS ? from + uint32_t(POLLCELLS) : e->count;
        for (uint32_t i = from; i < to; ++i)
            if (e->data[i].kind != KASCII) return false;
        pollwork();
    }
    return true;
}

// The texts of a sentence's own polar literals (runtime/literaltexts.h),
// given back unless a body took them.
struct SentenceTexts {
    void* block = nullptr;
    ~SentenceTexts() { release(block); }
};

// Makes the translated sentence in p (n records, END included) a function
// value in slot: the sentence's own FUNCTION record when it is one definition,
// else an anonymous function of the caller's frame holding the code records,
// and the texts of their polar literals. The records are handed on: the
// buffer then reads empty.
void makefunction(Programme& p, int n, DataElement* slot, SentenceTexts& texts) {
    DataElement* records = p.records.get();
    if (records[0].rank == RK_FUNCTION) {
        // The definition takes over its record's references; the rest of
        // the sentence is given back. A listing ends an operator's definition
        // with OPERATOR: that mark is kept, as running the word would set it.
        *slot = records[0];
        const DataElement& next = records[1];
        if (next.rank == RK_OPERATOR && next.opcode == op::OPERATOR && records[2].flags == 0 && slot->body) {
            DataElement* body = static_cast<DataElement*>(slot->body);
            body[0].flags |= ISOPERATOR;
            slot->flags = body[0].flags;
        }
        cleanup(records + 1);
        records[0].flags = 0;
        return;
    }
    const int m = n - 1;  // code records; the END record follows them
    char* headername = stringdup(":");
    char* endname;
    DataElement* body;
    try {
        endname = stringdup(";");
    } catch (...) {
        release(headername);
        throw;
    }
    try {
        body = static_cast<DataElement*>(newblock(sizeof(DataElement) * size_t(m + 3)));
    } catch (...) {
        release(headername);
        release(endname);
        throw;
    }
    std::memcpy(static_cast<void*>(body + 1), records, sizeof(DataElement) * size_t(m));
    records[0].flags = 0;
    DataElement header;
    std::memset(static_cast<void*>(&header), 0, sizeof header);
    header.rank = RK_FUNCTION;
    header.flags = ISFUNCTION;
    header.name = headername;
    header.arguments = -1;
    header.locals = 0;
    header.count = uint32_t(m + 2);
    header.link = nullptr;
    header.body = body;
    body[0] = header;  // shares the header's name
    DataElement& end = body[m + 1];
    std::memset(static_cast<void*>(&end), 0, sizeof end);
    end.rank = RK_OPERATOR;
    end.flags = ISOPERATOR;
    end.name = endname;
    end.opcode = op::FUNCTIONEND;
    std::memset(static_cast<void*>(&body[m + 2]), 0, sizeof(DataElement));
    // Record i of the sentence is record i + 1 of the body.
    shifttexts(texts.block, 1);
    givetexts(body, texts.block);
    texts.block = nullptr;
    *slot = header;
}

// ASSEMBLE: each sentence of the character value on top becomes a function
// value, pushed in order, the last sentence on top.
Outcome assemble(Level& L, DataElement* record) {
    DataElement* top = L.sp;
    if (!assemblable(top)) return refuse(L, 981, record);
    // The text: the characters up to the first NUL (a NUL ends the input),
    // then " ." to end a last sentence left open.
    std::string text;
    text.reserve(size_t(top->count) + 3);
    gathertext(top, text);
    const size_t length = text.size();
    text += " .";
    popentry(L);

    const char* const end = text.c_str() + length;
    const char* cursor = text.c_str();
    Programme p;
    do {
        if (L.sp >= stacktop) return refuse(L, 806, record);
        const char* before = cursor;
        SentenceTexts texts;
        const int n = p.translateheld(L, nullptr, &cursor, &texts.block);
        if (n <= 0) break;  // abandoned; the translator has said why
        makefunction(p, n, L.sp + 1, texts);
        ++L.sp;
        // A translation that read nothing would read nothing again.
        if (!cursor || cursor <= before) break;
    } while (cursor < end);
    return Outcome::next;
}

// The printer's text of e, into a byte buffer of the C library's (free it).
struct Printed {
    char* bytes = nullptr;
    size_t size = 0;
    FILE* stream = nullptr;
    ~Printed() {
        if (stream) std::fclose(stream);
        std::free(bytes);
    }
};

// DISASSEMBLE: the top entry becomes the character vector of its full form
// (FORMTEXT and TEXTFORM: of its display form).
Outcome disassemble(Level& L, DataElement* record) {
    const int full = record->operand == op::TEXTWRITE ? 0 : 1;
    Printed out;
    out.stream = open_memstream(&out.bytes, &out.size);
    if (!out.stream) return refuse(L, 711, record);
    // An error that unwinds from the printer leaves PrintOut set: the
    // recovery then knows that it interrupted printing.
    PrintOut = 1;
    DataElement copy = *L.sp;
    disass(out.stream, "", &copy, 0, full);
    PrintOut = 0;
    if (std::fflush(out.stream) != 0) return refuse(L, 711, record);
    const size_t n = out.size;
    if (n > UINT32_MAX) exceptionjump(27);

    DataElement result;
    std::memset(static_cast<void*>(&result), 0, sizeof result);
    if (n == 0) {
        emptyvector(&result, HASASCII, 1);
    } else {
        Cell* cells = newcells(n);
        for (size_t i = 0; i < n; ++i)
            putcell(cells[i], KASCII, 0, 0, 0, static_cast<unsigned char>(out.bytes[i]), 0, 0);
        if (n == 1) {
            result.rank = 0;
            result.flags = ISSCALAR | HASASCII;
            result.depth = 0;
        } else {
            const int64_t length = int64_t(n);
            try {
                result.shape = makeshape(1, &length);
            } catch (...) {
                release(cells);
                throw;
            }
            result.rank = 1;
            result.flags = ISVECTOR | HASASCII;
            result.depth = 1;
        }
        result.count = uint32_t(n);
        result.first = 0;
        result.last = int32_t(n - 1);
        result.data = cells;
    }
    dereferencepoint(L.sp);
    *L.sp = result;
    return Outcome::next;
}

constexpr Route routes[] = {
    {op::ASSEMBLE, assemble},
    {op::DISASSEMBLE, disassemble},
};

}  // namespace

const Family assemblefamily = family("assembler", routes);
