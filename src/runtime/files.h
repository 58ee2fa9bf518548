// File names and FILE values: the directory constraint, opening a file named
// by a character value, and closing or rewinding the streams of a FILE value.
#pragma once
#include <cstdio>
#include <string>
#include "value.h"

// 1 at start-up; option -u clears it. While it is 1 a file name may not leave
// the working directory: not by its text (checkpath) and not through a
// symbolic link (the open itself refuses, see openpath).
extern uint8_t constraindirectories;

// 1 when the path text stays within the working directory, 0 when refused.
int checkpath(const char* path);

// Whether e names a file: characters only (HASASCII, not COMPLEXED).
bool filenamekind(const DataElement* e);
// The text of a file name value: the byte of every cell, cut at the first NUL
// byte (the same text is checked and opened).
std::string filenametext(const DataElement* e);

// How an open went.
enum class Opened { ok, refused, failed };
// Opens path with mode "r", "w", "a" or "r+b" (no shell, no interpretation of
// the text). Under the constraint the path is refused when its text leaves the
// directory or when it resolves outside it through a symbolic link.
Opened openpath(const char* path, const char* mode, FILE** stream);

// Opens path (open(2) flags) only when its directory, and the target of a
// final symbolic link, resolve within the working directory; otherwise -1
// with errno EXDEV. Used where the kernel cannot resolve beneath a directory.
int resolvedopen(const char* path, int flags);

// SIGXFSZ ignored for the whole process (at start-up): a write past a
// file-size limit fails, and its word reports 717, instead of ending the
// session. A spawned editor gets the default back.
void ignorefilesizelimit();

// A file written whole or not at all (SAVE, WRITE, DUMPSTACK, REMEMBER): the
// text goes to a new file in the same directory, which takes the file's name
// only once all of it is written and on the disc. Until then the old file is
// as it was; a write that fails leaves it so and removes the new one.
// A name that is a symbolic link (allowed by the same checks as an open) keeps
// the link: the file it leads to is replaced, beside itself. A device, a pipe,
// a link whose target is missing, and a file in a directory that refuses new
// files are written in place, as they have to be.
class ReplacingFile {
public:
    ReplacingFile() = default;
    ~ReplacingFile();  // a file not finished is closed, its new text removed
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    // The same checks and outcomes as openpath(path, "w", ...).
    Opened open(const char* path);
    FILE* stream() const { return f; }
    // Flushes and closes; the new file takes the name. False when anything of
    // it failed (the old file untouched).
    bool finish();

private:
    FILE* f = nullptr;
    int directory = -1;  // where the new file is, while it has no name of its own
    std::string temporary, name;
    void discard();
};

// A file added to in place (APPEND, TEXTAPPEND): the text goes after its old
// end, and an append that does not finish (a write that fails, an interrupt
// that stops it) gives the file back its old length, dropping what of the new
// text it had taken. A device or a pipe keeps what it was given. A process
// killed in the middle (SIGKILL) undoes nothing: the file keeps its old text
// and part of the new.
class AppendingFile {
public:
    AppendingFile() = default;
    ~AppendingFile() {  // an append not finished is given back, then closed
        if (f) giveback();
    }
    AppendingFile(const AppendingFile&) = delete;
    AppendingFile& operator=(const AppendingFile&) = delete;

    // The same checks and outcomes as openpath(path, "a", ...).
    Opened open(const char* path);
    FILE* stream() const { return f; }
    // Flushes and closes. False when anything of it failed: the file has its
    // old length again when the failure came before the close (every write),
    // unless the file refuses to be shortened (keptpart). One that only the
    // close reports (a network file system may) leaves the file as the close
    // left it: giving that back would take a second descriptor, opened and
    // closed for every append.
    bool finish();
    // The file could not be given its old length back (an append-only file,
    // a failing disc): it holds part of the new text.
    bool keptpart() const { return kept; }

private:
    FILE* f = nullptr;
    bool kept = false;
    int64_t length = -1;  // the old length of a regular file; -1 for any other
    char buffer[BUFSIZ];  // the stream's, given to it at once (no status asked again)
    void giveback();
};

// OPEN: the name value on top of the stack is opened with mode; errors 706,
// 707, 720, 712 (27) are reported and unwind, nothing popped. With outname
// the counted name string is handed over, otherwise released.
FILE* openfile(DataElement* record, DataElement** psp, const char* mode, char** outname);
// TEXTWRITE, APPEND and TEXTAPPEND: the same with the name's file opened to
// be replaced or added to, File a ReplacingFile or an AppendingFile (the same
// errors unwind).
template <typename File>
void openfile(DataElement* record, DataElement** psp, File& file);

// CLOSE and REWIND of the FILE value on top (left in place); errors 727 and
// 728 are reported and unwind.
void closefile(DataElement** psp, DataElement* record);
void rewindfile(DataElement** psp, DataElement* record);
