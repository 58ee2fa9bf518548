// Text from files and the terminal: the character value of some bytes, and
// running a programme file sentence by sentence (READ, LOAD, EDIT).
#include "filetext.h"

#include <csignal>
#include <cstring>
#include <memory>

#include "../runtime/exception.h"
#include "../runtime/opcodes.h"
#include "../runtime/refderef.h"
#include "../translator/fill.h"
#include "machine.h"

// The characters read, shaped: the empty character vector, a character
// scalar for one byte, a character vector otherwise.
void charactervalue(DataElement* e, const std::string& bytes) {
    if (bytes.empty()) {
        emptyvector(e, HASASCII, 1);
        return;
    }
    const size_t n = bytes.size();
    Cell* cells = newcells(n);
    for (size_t i = 0; i < n; ++i) {
        std::memset(&cells[i], 0, sizeof(Cell));
        cells[i].kind = KASCII;
        cells[i].value.i[0] = static_cast<unsigned char>(bytes[i]);
    }
    if (n == 1) {
        scalararound(e, cells);
        return;
    }
    const int64_t length = int64_t(n);
    Cell* shape;
    try {
        shape = makeshape(1, &length);
    } catch (...) {
        release(cells);
        throw;
    }
    std::memset(static_cast<void*>(e), 0, sizeof *e);
    e->rank = 1;
    e->flags = ISVECTOR | HASASCII;
    e->shape = shape;
    e->depth = 1;
    e->count = uint32_t(n);
    e->first = 0;
    e->last = int32_t(n) - 1;
    e->data = cells;
}

namespace {

// A programme file is read up to its end or its first NUL byte: the stream
// the translator reads ends for good there, so nothing after the NUL runs.
struct UpToNul {
    FILE* file;
    bool ended = false;
    bool cut = false;  // a NUL ended the reading, and bytes follow it
};

ssize_t readuptonul(void* cookie, char* buffer, size_t size) {
    UpToNul* u = static_cast<UpToNul*>(cookie);
    // An interrupt (held while the text is translated) ends an endless file:
    // the sentence being read is dropped, and the interrupt acted on after it.
    if (interrupt_pending.load(std::memory_order_relaxed) != 0) u->ended = true;
    if (u->ended || size == 0) return 0;
    size_t n = std::fread(buffer, 1, size, u->file);
    if (const void* nul = std::memchr(buffer, 0, n)) {
        const size_t kept = size_t(static_cast<const char*>(nul) - buffer);
        u->cut = kept + 1 < n || std::getc(u->file) != EOF;
        u->ended = true;
        return ssize_t(kept);
    }
    if (n < size) u->ended = true;  // the end of the file, or a failed read
    return ssize_t(n);
}

}  // namespace

// Runs the sentences of file one by one at level + 1 in the caller's frame.
Outcome runfile(Level& L, DataElement* record, FILE* file, const std::string& name) {
    UpToNul cookie{file};
    cookie_io_functions_t io{};
    io.read = readuptonul;
    FILE* text = ::fopencookie(&cookie, "r", io);
    if (!text) exceptionjump(27);
    struct Closer {
        FILE* f;
        ~Closer() { std::fclose(f); }
    } closer{text};
    Programme p;
    bool warned = false;
    for (;;) {
        // The end of the text gives a programme of its own (ENDPROCESS first);
        // none at all means the translation was abandoned (no memory, an
        // interrupt): the reading ends.
        const int written = p.translateheld(L, text, nullptr);
        if (cookie.cut && !warned) {
            // What follows the NUL is never read: said once, as soon as the
            // translation has met it.
            warned = true;
            std::fflush(stdout);
            std::fprintf(stderr, "\nWarning: a NUL byte ends the reading of the file '%s': the rest of it is skipped.\n",
                         name.c_str());
            std::fflush(stderr);
        }
        if (written <= 0) break;
        const bool endedopen = fillendedopen;
        DataElement* first = p.records.get();
        const bool ended = first->rank == RK_OPERATOR && first->opcode == op::ENDPROCESS;
        if (!ended) {
            if (!runnested(L, record, first, L.scope, L.framebase, L.argumentbase)) return Outcome::leave;
            p.clean();
        }
        // A text cut inside a literal, string or comment: what was complete
        // before it has run; the cut is reported, not passed over.
        if (endedopen) return refuse(L, 71, record);
        if (ended) break;
    }
    return Outcome::next;
}

