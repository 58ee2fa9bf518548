// Text from files and the terminal: the bytes of a whole file, the character
// value of some bytes, and running a programme file sentence by sentence
// (READ, LOAD, EDIT).
#include "filetext.h"

#include <algorithm>
#include <csignal>
#include <cstring>
#include <memory>
#include <thread>
#include <utility>

#include "../parallel/coprocessor.h"
#include "../runtime/exception.h"
#include "../runtime/givingback.h"
#include "../runtime/opcodes.h"
#include "../runtime/refderef.h"
#include "../translator/fill.h"
#include "machine.h"

namespace {

// Storage that an abandoned reading leaves is given back by threads of their
// own, so that the prompt does not wait while the kernel takes back the
// gigabytes of a long reading. They are started and joined on the session's
// thread only (the one that runs the sentences): the next reading, and the
// end of the session, join them, so that under a limit of the address space
// a reading has the room of the last one. Until its storage is back, each
// is counted as a release under way (runtime/givingback.h): an allocation
// that fails in the meantime, on any thread, waits for it and tries again.
std::vector<std::thread> aside;

// Moves owned (a movable owner of the storage) into a new thread that
// destroys it; it is destroyed here when no thread can be had. The thread
// blocks the asynchronous signals, as the coprocessors do: an interrupt
// reaches the session's thread. Neither this thread, while it hands the
// storage aside, nor the new one waits for a release in a failed allocation:
// each holds one.
template <typename Owner>
void destroyaside(Owner owned) {
    Releasing here;
    sigset_t old;
    blockasyncsignals(&old);
    try {
        aside.emplace_back([held = std::move(owned), underway = GivingBack()]() mutable {
            Releasing releasing;
            { Owner gone = std::move(held); }
            underway.end();
        });
    } catch (...) {
        // Nothing to do: the owner the thread was to take has gone with the
        // failure, and its storage with it.
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

// The cells of a character value whose making was stopped.
struct OwnedCells {
    Cell* cells;
    explicit OwnedCells(Cell* c) : cells(c) {}
    OwnedCells(OwnedCells&& o) noexcept : cells(std::exchange(o.cells, nullptr)) {}
    OwnedCells& operator=(OwnedCells&&) = delete;
    ~OwnedCells() { release(cells); }
};

}  // namespace

void joinaside() {
    for (std::thread& t : aside) t.join();
    aside.clear();
}

void FileBytes::giveaside() {
    if (pieces.size() > 1) destroyaside(std::move(pieces));
    pieces.clear();
    last = 0;
    total = 0;
}

void FileBytes::readall(FILE* f) {
    // The last reading's storage comes back first; an interrupt stops the
    // wait for it.
    awaitgivenback();
    pollwork();
    joinaside();
    // Reads of 64 KiB, each followed by the poll of an interrupt: a read
    // that an interrupt cut short is no fault of the file, the poll stops
    // the reading first.
    constexpr size_t STEP = size_t{1} << 16;
    for (;;) {
        if (pieces.empty() || last == room(pieces.size() - 1)) {
            std::unique_ptr<char[]> piece(new char[room(pieces.size())]);
            pieces.push_back(std::move(piece));
            last = 0;
        }
        const size_t want = std::min(STEP, room(pieces.size() - 1) - last);
        const size_t n = std::fread(pieces.back().get() + last, 1, want, f);
        last += n;
        total += n;
        pollwork();
        if (total > UINT32_MAX) exceptionjump(27);
        if (n < want) return;
    }
}

namespace {

// Character cells of bytes from cell, polling for an interrupt as it goes
// (the fresh storage of a long value takes most of the time); the cell after
// the last one written.
Cell* fillcharacters(Cell* cell, const char* bytes, size_t n) {
    while (n > 0) {
        const size_t part = std::min(n, POLLCELLS);
        for (size_t i = 0; i < part; ++i) {
            std::memset(&cell[i], 0, sizeof(Cell));
            cell[i].kind = KASCII;
            cell[i].value.i[0] = static_cast<unsigned char>(bytes[i]);
        }
        cell += part;
        bytes += part;
        n -= part;
        pollwork();
    }
    return cell;
}

// The character value of n bytes that each(f) gives as f(bytes, count).
template <typename Pieces>
void shapecharacters(DataElement* e, size_t n, const Pieces& each) {
    if (n == 0) {
        emptyvector(e, HASASCII, 1);
        return;
    }
    Cell* cells = newcells(n);
    Cell* shape = nullptr;
    try {
        Cell* next = cells;
        each([&](const char* bytes, size_t count) { next = fillcharacters(next, bytes, count); });
        if (n > 1) {
            const int64_t length = int64_t(n);
            shape = makeshape(1, &length);
        }
    } catch (...) {
        destroyaside(OwnedCells(cells));
        throw;
    }
    if (n == 1) {
        scalararound(e, cells);
        return;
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

}  // namespace

// The characters read, shaped: the empty character vector, a character
// scalar for one byte, a character vector otherwise.
void charactervalue(DataElement* e, const std::string& bytes) {
    shapecharacters(e, bytes.size(), [&](auto f) { f(bytes.data(), bytes.size()); });
}

void charactervalue(DataElement* e, const FileBytes& bytes) {
    shapecharacters(e, bytes.size(), [&](auto f) { bytes.each(f); });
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

// Appends the characters of the text value e up to its first NUL byte, which
// ends the text. An interrupt stops the gathering of a long one.
void gathertext(const DataElement* e, std::string& text) {
    const Cell* const cells = e->data;
    const size_t n = cells ? e->count : 0;
    for (size_t from = 0; from < n; from += POLLCELLS) {
        const size_t to = std::min(n, from + POLLCELLS);
        for (size_t i = from; i < to; ++i) {
            const char c = char(cells[i].value.i[0] & 0xFF);
            if (c == 0) return;
            text.push_back(c);
        }
        pollwork();
    }
}
