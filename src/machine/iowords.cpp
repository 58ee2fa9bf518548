// The input and output family: the terminal (INPUT, QUOTEDIN), showing values
// (OUTPUT, PRINT and their silent forms), the clock and symbol lists (TIME,
// VARIABLES, FUNCTIONS), programme and data files (READ, LOAD, TEXTREAD, SAVE,
// DUMPSTACK, REMEMBER, WRITE, APPEND, TEXTWRITE, TEXTAPPEND) and FILE values
// (OPEN, CLOSE, REWIND).
//
// A word that fails leaves the stack as it was: a file name is popped only
// once its file has been opened, read or written without an error. An
// interrupt that stops the writing of a file takes the name all the same, as
// if it had been popped before the writing began (writing()).
#include "dispatch.h"

#include <csignal>
#include <cstring>
#include <memory>
#include <string>
#include <type_traits>

#include "../runtime/clock.h"
#include "../runtime/exception.h"
#include "../runtime/files.h"
#include "../runtime/opcodes.h"
#include "../runtime/printer.h"
#include "../runtime/refderef.h"
#include "../translator/fill.h"
#include "../translator/remember.h"
#include "../translator/symtab.h"
#include "filetext.h"
#include "machine.h"
#include "startup.h"

namespace {

// ---------------------------------------------------------------------------
// Helpers.

// Closes a file the word opened, however the word ends; close() reports
// whether everything written reached the file, and closes it either way.
struct OwnedFile {
    FILE* f = nullptr;
    std::string name;  // as the word was given it
    bool close() {
        if (!f) return true;
        const bool clean = !std::ferror(f);
        const bool closed = std::fclose(f) == 0;
        f = nullptr;
        return clean && closed;
    }
    ~OwnedFile() {
        if (f) std::fclose(f);
    }
};

// A file opened for writing that did not take the whole text (a full disc, a
// device that refuses it): the name stays on the stack. An append whose file
// could not be given its old length back says so.
constexpr int WRITEFAILED = 717;
constexpr const char* KEPTPART = "It holds part of the new text.";

// The error codes of a word that builds its file name itself.
struct NameCodes {
    int kind;   // not characters
    int rank;   // rank 2 or more
    int open;   // the file cannot be opened
};

// Checks the name on top and opens it by open(text); reports and returns false
// on failure (the stack untouched).
template <typename Open>
bool opennamed(Level& L, DataElement* record, const NameCodes& codes, Open open) {
    DataElement* top = L.sp;
    if (!filenamekind(top)) return refuse(L, codes.kind, record), false;
    if (top->rank > 1) return refuse(L, codes.rank, record), false;
    const std::string text = filenametext(top);
    switch (open(text.c_str())) {
        case Opened::refused: return refuse(L, 720, record), false;
        case Opened::failed: return refuse(L, codes.open, record), false;
        case Opened::ok: break;
    }
    return true;
}

bool opennamed(Level& L, DataElement* record, const NameCodes& codes, const char* mode, OwnedFile& file) {
    return opennamed(L, record, codes, [&](const char* path) {
        file.name = path;
        return openpath(path, mode, &file.f);
    });
}

// SAVE, WRITE, DUMPSTACK and REMEMBER replace their file whole or not at all.
bool opennamed(Level& L, DataElement* record, const NameCodes& codes, ReplacingFile& file) {
    return opennamed(L, record, codes, [&](const char* path) { return file.open(path); });
}

// A full stack refuses every push (806).
bool full(const Level& L) { return L.sp >= stacktop; }

// ---------------------------------------------------------------------------
// The terminal.

Outcome input(Level& L, DataElement* record) {
    DataElement* const before = L.sp;
    Programme p;
    const int written = p.translate(L, stdin, 1);
    if (written > 0) {
        DataElement* base = L.sp + 1;
        if (!runnested(L, record, p.records.get(), L.scope, base, base)) return Outcome::leave;
        p.clean();
    }
    if (L.sp == before) {
        if (full(L)) return refuse(L, 806, record);
        makeemptyvector(L.sp + 1);
        ++L.sp;
    }
    return Outcome::next;
}

Outcome quotedin(Level& L, DataElement* record) {
    if (full(L)) return refuse(L, 806, record);
    std::string line;
    for (int c; (c = std::getchar()) != EOF && c != '\n';) {
        line.push_back(char(c));
        pollstep(line.size());
    }
    charactervalue(L.sp + 1, line);
    ++L.sp;
    return Outcome::next;
}

Outcome timeword(Level& L, DataElement* record) {
    if (full(L)) return refuse(L, 806, record);
    const double t = wallclock();
    tval = t;
    Cell c;
    std::memset(&c, 0, sizeof c);
    c.kind = KREAL;
    c.representation = JULIANDATE;
    c.value.d[0] = t / 86400 + 2440587.5;
    scalarrecord(L.sp + 1, c);
    ++L.sp;
    return Outcome::next;
}

// VARIABLES and FUNCTIONS: the names of the innermost table that begin with "_" or ".".
Outcome names(Level& L, DataElement* record) {
    if (full(L)) return refuse(L, 806, record);
    DataElement list;
    makeemptyvector(&list);
    try {
        if (L.scope) list_symbols(&list, L.scope->table, record->opcode == op::VARIABLES ? '_' : '.');
    } catch (...) {
        dereferencepoint(&list);
        throw;
    }
    L.sp[1] = list;
    ++L.sp;
    return Outcome::next;
}

// OUTPUT and PRINT (REVEAL and TELL are the same words with the operand NOOP).
Outcome show(Level& L, DataElement* record) {
    const bool newline = record->operand == op::PRINT;
    if (!(newline && (L.sp->flags & ISEMPTY))) dump(stdout, "", L.sp);
    if (newline) std::fputc('\n', stdout);
    std::fflush(stdout);
    if (record->opcode == op::PRINT && L.sp >= L.argumentbase) popentry(L);
    return Outcome::next;
}

// ---------------------------------------------------------------------------
// Running files.

constexpr NameCodes READCODES{701, 702, 710};

Outcome readword(Level& L, DataElement* record) {
    OwnedFile file;
    if (!opennamed(L, record, READCODES, "r", file)) return Outcome::leave;
    popentry(L);
    return runfile(L, record, file.f, file.name);
}

Outcome load(Level& L, DataElement* record) {
    OwnedFile file;
    if (!opennamed(L, record, NameCodes{715, 716, 710}, "r", file)) return Outcome::leave;
    while (L.sp >= L.argumentbase) popentry(L);
    if (L.scope) hashwipe(L.scope->table);
    return runfile(L, record, file.f, file.name);
}

Outcome textread(Level& L, DataElement* record) {
    OwnedFile file;
    if (!opennamed(L, record, READCODES, "r", file)) return Outcome::leave;
    // An endless file (a device) is read until an interrupt stops it.
    FileBytes bytes;
    DataElement text;
    bool closed = false;
    try {
        bytes.readall(file.f);
        closed = file.close();
        if (closed) charactervalue(&text, bytes);
    } catch (...) {
        // The reading is abandoned: what it read is given back aside.
        bytes.giveaside();
        throw;
    }
    if (!closed) return refuse(L, 710, record);
    dereferencepoint(L.sp);
    *L.sp = text;
    return Outcome::next;
}

// ---------------------------------------------------------------------------
// Writing files.

// The value below the name in full or display form, with PrintOut set.
void writevalue(FILE* f, DataElement* value, bool fullform) {
    PrintOut = 1;
    DataElement copy = *value;
    disass(f, "", &copy, 0, fullform ? 1 : 0);
    PrintOut = 0;
    operations += value->rank == 0 ? 1 : value->count;
}

// Runs write(), the writing of a word that pops its file name before it
// writes: an interrupt that stops the writing leaves the stack as one that
// came just after the pop would, the name gone and the entries below it as
// they are (the loop then discards the top entry, as after any interrupt,
// unless the interrupt stopped the printer). (A write that fails keeps the
// name; the file stays as it was.) One that came after the printer's last
// poll stops the word all the same, before the file is given its name. One
// that comes after the poll here, while the file is finished (flushed,
// closed, given its name), does not stop the word: the file holds the new
// text, and the loop acts on the interrupt after the word.
template <typename Write>
void writing(Level& L, Write write) {
    try {
        write();
        pollinterrupt();
    } catch (const Unwind& u) {
        if (interruptcode(u.code)) popentry(L);
        throw;
    }
}

Outcome save(Level& L, DataElement* record) {
    ReplacingFile file;
    if (!opennamed(L, record, NameCodes{708, 709, 713}, file)) return Outcome::leave;
    writing(L, [&] {
        remember(file.stream(), L.scope);
        // The name is still on top: the dump ends below it.
        dumpstack(file.stream(), L.framebase, L.sp - 1, true);
    });
    if (!file.finish()) return refuse(L, WRITEFAILED, record);
    popentry(L);
    return Outcome::next;
}

Outcome dumpstackword(Level& L, DataElement* record) {
    DataElement* top = L.sp;
    if (!filenamekind(top)) return refuse(L, 721, record);
    if (top->rank > 1) return refuse(L, 722, record);
    if (top->flags & ISEMPTY) {
        popentry(L);
        dumpstack(stdout, L.framebase, L.sp, false);
        return Outcome::next;
    }
    ReplacingFile file;
    if (!opennamed(L, record, NameCodes{721, 722, 723}, file)) return Outcome::leave;
    writing(L, [&] { dumpstack(file.stream(), L.framebase, L.sp - 1, true); });
    if (!file.finish()) return refuse(L, WRITEFAILED, record);
    popentry(L);
    return Outcome::next;
}

Outcome rememberword(Level& L, DataElement* record) {
    ReplacingFile file;
    if (!opennamed(L, record, NameCodes{724, 725, 726}, file)) return Outcome::leave;
    writing(L, [&] { remember(file.stream(), L.scope); });
    if (!file.finish()) return refuse(L, WRITEFAILED, record);
    popentry(L);
    return Outcome::next;
}

Outcome write(Level& L, DataElement* record) {
    DataElement* top = L.sp;
    if (!filenamekind(top)) return refuse(L, 703, record);
    if (top->rank > 1) return refuse(L, 704, record);
    if (top->flags & ISEMPTY) {
        popentry(L);
        writevalue(stdout, L.sp, true);
        std::fputc('\n', stdout);
        std::fflush(stdout);
        return Outcome::next;
    }
    ReplacingFile file;
    if (!opennamed(L, record, NameCodes{703, 704, 711}, file)) return Outcome::leave;
    writing(L, [&] {
        writevalue(file.stream(), L.sp - 1, true);
        std::fputc('\n', file.stream());
    });
    if (!file.finish()) return refuse(L, WRITEFAILED, record);
    popentry(L);
    return Outcome::next;
}

// APPEND, TEXTWRITE and TEXTAPPEND: opened through openfile (errors unwind).
// TEXTWRITE replaces its file whole or not at all, as WRITE does; APPEND and
// TEXTAPPEND add to theirs in place, and give it back its old length when
// the writing fails or is interrupted (a failed one whose file refuses that
// says it holds part of the new text).
template <typename File>
Outcome writeopened(Level& L, DataElement* record, bool fullform) {
    File file;
    openfile(record, &L.sp, file);
    writing(L, [&] { writevalue(file.stream(), L.sp - 1, fullform); });
    if (!file.finish()) {
        if constexpr (std::is_same_v<File, AppendingFile>)
            if (file.keptpart()) return refuse(L, WRITEFAILED, record, KEPTPART);
        return refuse(L, WRITEFAILED, record);
    }
    popentry(L);
    return Outcome::next;
}

Outcome writeopened(Level& L, DataElement* record) {
    if (record->opcode == op::TEXTWRITE) return writeopened<ReplacingFile>(L, record, false);
    return writeopened<AppendingFile>(L, record, record->opcode == op::APPEND);
}

// ---------------------------------------------------------------------------
// FILE values.

bool isfilevalue(const DataElement* e) {
    return (e->flags & HASFILE) && e->count == 1 && e->data && e->data[0].kind == KFILE;
}

// OPEN of a FILE value: its path is opened again in place of its stream.
Outcome reopen(Level& L, DataElement* record) {
    DataElement* value = L.sp - 1;
    Cell* c = &value->data[0];
    closefilecell(c);
    FILE* stream = nullptr;
    const Opened o = c->name ? openpath(c->name, "r+b", &stream) : Opened::failed;
    if (o == Opened::refused) return refuse(L, 720, record);
    if (o == Opened::failed) return refuse(L, 712, record);
    // The closed mark on the operand block stays with the copies of the cell
    // that saw the old stream; this cell takes a fresh block when it shares it.
    DataElement* operand = static_cast<DataElement*>(c->value.p[2]);
    if (operand && blockcount(operand) != 1) {
        DataElement* fresh = newsubarray();
        *fresh = *operand;
        referencepoint(fresh);
        release(operand);  // the other holders keep it
        c->value.p[2] = fresh;
        operand = fresh;
    }
    if (operand) __atomic_store_n(&blockheader(operand)->reserved, 0, __ATOMIC_RELEASE);
    c->value.p[0] = stream;
    popentry(L);
    return Outcome::next;
}

Outcome open(Level& L, DataElement* record) {
    if (isfilevalue(L.sp - 1)) return reopen(L, record);
    DataElement* name = L.sp - 1;
    char* path = nullptr;
    FILE* stream = openfile(record, &name, "r+b", &path);
    DataElement* operand;
    Cell* cells;
    try {
        operand = newsubarray();
        try {
            cells = newcells(1);
        } catch (...) {
            release(operand);
            throw;
        }
    } catch (...) {
        std::fclose(stream);
        release(path);
        throw;
    }
    *operand = *L.sp;  // the top entry moves, with its references
    std::memset(cells, 0, sizeof(Cell));
    cells->kind = KFILE;
    cells->representation = BINARY;
    cells->marks = NAMED | (record->operand == op::SMALL ? RADIANS : 0);
    cells->name = path;
    cells->value.p[0] = stream;
    cells->value.p[1] = nullptr;
    cells->value.p[2] = operand;
    --L.sp;
    dereferencepoint(L.sp);
    std::memset(static_cast<void*>(L.sp), 0, sizeof *L.sp);
    L.sp->rank = 0;
    L.sp->flags = HASFILE | ISSCALAR;
    L.sp->depth = 0;
    L.sp->count = 1;
    L.sp->data = cells;
    return Outcome::next;
}

Outcome close(Level& L, DataElement* record) {
    closefile(&L.sp, record);
    popentry(L);
    return Outcome::next;
}

Outcome rewind(Level& L, DataElement* record) {
    rewindfile(&L.sp, record);
    popentry(L);
    return Outcome::next;
}

// STREAMEDIT checks its expression and does nothing else.
Outcome streamedit(Level& L, DataElement* record) {
    if (!filenamekind(L.sp)) return refuse(L, 205, record);
    if (L.sp->rank > 1) return refuse(L, 206, record);
    return Outcome::next;
}

constexpr Route routes[] = {
    {op::INPUT, input},
    {op::QUOTEDIN, quotedin},
    {op::TIME, timeword},
    {op::VARIABLES, names},
    {op::FUNCTIONS, names},
    {op::OUTPUT, show},
    {op::PRINT, show},
    {op::READ, readword},
    {op::TEXTREAD, textread},
    {op::SAVE, save},
    {op::LOAD, load},
    {op::DUMPSTACK, dumpstackword},
    {op::REMEMBER, rememberword},
    {op::WRITE, write},
    {op::APPEND, writeopened},
    {op::TEXTWRITE, writeopened},
    {op::TEXTAPPEND, writeopened},
    {op::OPEN, open},
    {op::CLOSE, close},
    {op::REWIND, rewind},
    {op::STREAMEDIT, streamedit},
    // Recognised, acting on nothing.
    {op::DATAIN, doesnothing},
    {op::DATAOUT, doesnothing},
    {op::SEEK, doesnothing},
};

}  // namespace

const Family iofamily = family("input and output", routes);
