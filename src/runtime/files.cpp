// File names and FILE values.
//
// Safety of names: a file name is only ever handed to open(2), never to a
// shell. Under the directory constraint its text is checked first and the
// open itself resolves the path beneath the working directory, so that a
// symbolic link cannot lead out of it either.
#include "files.h"

#include <cerrno>
#include <csignal>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <linux/openat2.h>
#include <stdio_ext.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "exception.h"
#include "refderef.h"

uint8_t constraindirectories = 1;

int checkpath(const char* path) {
    if (path[0] == '/') return 0;
    long depth = 0;
    const char* p = path;
    while (*p) {
        const char* end = std::strchr(p, '/');
        const size_t n = end ? size_t(end - p) : std::strlen(p);
        if (n == 2 && p[0] == '.' && p[1] == '.') {
            if (depth == 0) return 0;
            --depth;
        } else if (n > 0 && p[0] != '.') {
            ++depth;
        }
        if (!end) break;
        p = end + 1;
    }
    return 1;
}

bool filenamekind(const DataElement* e) { return (e->flags & HASASCII) && !(e->flags & COMPLEXED); }

std::string filenametext(const DataElement* e) {
    std::string text;
    if (!e->data || (e->flags & ISEMPTY)) return text;
    const uint32_t n = e->rank == 0 ? 1 : e->count;
    text.reserve(n);
    for (uint32_t i = 0; i < n; ++i) {
        const char c = char(e->data[i].value.i[0] & 0xFF);
        if (c == 0) break;
        text.push_back(c);
    }
    return text;
}

namespace {

int openflags(const char* mode) {
    if (mode[0] == 'w') return O_WRONLY | O_CREAT | O_TRUNC;
    if (mode[0] == 'a') return O_WRONLY | O_CREAT | O_APPEND;
    if (std::strchr(mode, '+')) return O_RDWR;
    return O_RDONLY;
}

// Whether resolved lies in the directory dir (or is dir).
bool within(const char* dir, const char* resolved) {
    const size_t n = std::strlen(dir);
    if (std::strncmp(dir, resolved, n) != 0) return false;
    return resolved[n] == 0 || resolved[n] == '/' || (n == 1 && dir[0] == '/');
}

// The directory part of a path, with its slash ("." when it has none), and
// the last component.
void splitpath(const char* path, std::string& dir, std::string& base) {
    const std::string text(path);
    const size_t slash = text.rfind('/');
    dir = slash == std::string::npos ? std::string(".") : text.substr(0, slash + 1);
    base = slash == std::string::npos ? text : text.substr(slash + 1);
}

int constrainedopen(const char* path, int flags) {
    struct open_how how;
    std::memset(&how, 0, sizeof how);
    how.flags = uint64_t(flags | O_CLOEXEC);
    how.mode = (flags & O_CREAT) ? 0666 : 0;
    how.resolve = RESOLVE_BENEATH;
    const long fd = ::syscall(SYS_openat2, AT_FDCWD, path, &how, sizeof how);
    if (fd >= 0) return int(fd);
    if (errno == ENOSYS || errno == EPERM || errno == E2BIG) return resolvedopen(path, flags);
    return -1;
}

// Opens path (open(2) flags) under the directory constraint while it holds.
Opened checkedopen(const char* path, int flags, int* fd) {
    *fd = constraindirectories ? constrainedopen(path, flags) : ::open(path, flags | O_CLOEXEC, 0666);
    if (*fd >= 0) return Opened::ok;
    return constraindirectories && errno == EXDEV ? Opened::refused : Opened::failed;
}

}  // namespace

// Where the kernel cannot resolve beneath a directory: the path's directory
// and, for a symbolic link, its target must resolve within the working one.
int resolvedopen(const char* path, int flags) {
    char cwd[PATH_MAX], where[PATH_MAX];
    if (!::getcwd(cwd, sizeof cwd)) return -1;
    std::string dir, base;
    splitpath(path, dir, base);
    if (!::realpath(dir.c_str(), where)) return -1;
    if (!within(cwd, where)) {
        errno = EXDEV;
        return -1;
    }
    struct stat st;
    if (::lstat(path, &st) == 0 && S_ISLNK(st.st_mode)) {
        if (!::realpath(path, where) || !within(cwd, where)) {
            errno = EXDEV;
            return -1;
        }
    }
    return ::open(path, flags | O_CLOEXEC, 0666);
}

namespace {

// openpath, with the status of the file opened in st.
Opened openstream(const char* path, const char* mode, FILE** stream, struct stat& st) {
    *stream = nullptr;
    if (constraindirectories && !checkpath(path)) return Opened::refused;
    int fd;
    const Opened o = checkedopen(path, openflags(mode), &fd);
    if (o != Opened::ok) return o;
    // A directory opens for reading but reads nothing: it is no file here.
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        ::close(fd);
        return Opened::failed;
    }
    FILE* f = ::fdopen(fd, mode);
    if (!f) {
        ::close(fd);
        return Opened::failed;
    }
    *stream = f;
    return Opened::ok;
}

}  // namespace

Opened openpath(const char* path, const char* mode, FILE** stream) {
    struct stat st;
    return openstream(path, mode, stream, st);
}

void ignorefilesizelimit() { handle(SIGXFSZ, SIG_IGN); }

// ---------------------------------------------------------------------------
// Files replaced whole.

namespace {

// A new file in the directory dirfd under a name no one can foresee, made by
// this call alone (O_EXCL), as mkstemp makes one; its name in name.
int newfilein(int dirfd, std::string& name, mode_t mode) {
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        unsigned char r[12];
        if (::getrandom(r, sizeof r, 0) != ssize_t(sizeof r)) return -1;
        name = ".ombrel-";
        for (unsigned char c : r) name.push_back(letters[c % 62]);
        const int fd = ::openat(dirfd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

// Where the text of a replacement goes: the directory (a descriptor) and the
// name in it of the file replaced, with that file's status when it exists.
// inplace is set where the file must be written as it stands.
struct Target {
    int directory = -1;
    std::string name;
    bool exists = false;
    struct stat status;
    bool inplace = false;
};

// The regular file a symbolic link leads to, once an open under the same
// checks has reached it: found again by its resolved path, which must be the
// same file (a link of /proc, or one changed meanwhile, is written in place).
Opened linkedtarget(const char* path, Target& t) {
    int fd;
    const Opened o = checkedopen(path, O_PATH, &fd);
    if (o == Opened::refused) return o;
    if (o == Opened::failed) {
        // A link to a file not yet made: the open creates it through the link.
        t.inplace = errno == ENOENT;
        return t.inplace ? Opened::ok : Opened::failed;
    }
    const bool reached = ::fstat(fd, &t.status) == 0;
    ::close(fd);
    if (!reached) return Opened::failed;
    char resolved[PATH_MAX];
    struct stat again;
    if (!S_ISREG(t.status.st_mode) || !::realpath(path, resolved) || ::lstat(resolved, &again) != 0 ||
        again.st_dev != t.status.st_dev || again.st_ino != t.status.st_ino) {
        t.inplace = true;
        return Opened::ok;
    }
    std::string dir;
    splitpath(resolved, dir, t.name);
    t.directory = ::open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    t.exists = true;
    return t.directory < 0 ? Opened::failed : Opened::ok;
}

// The directory and name the checks allow for path.
Opened target(const char* path, Target& t) {
    std::string dir;
    splitpath(path, dir, t.name);
    if (t.name.empty() || t.name == "." || t.name == "..") {
        t.inplace = true;  // no file: the open reports it
        return Opened::ok;
    }
    const Opened o = checkedopen(dir.c_str(), O_PATH | O_DIRECTORY, &t.directory);
    if (o != Opened::ok) return o;
    if (::fstatat(t.directory, t.name.c_str(), &t.status, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? Opened::ok : Opened::failed;
    t.exists = true;
    if (S_ISLNK(t.status.st_mode)) {
        ::close(t.directory);
        t = Target{};
        return linkedtarget(path, t);
    }
    t.inplace = !S_ISREG(t.status.st_mode);
    return Opened::ok;
}

}  // namespace

ReplacingFile::~ReplacingFile() { discard(); }

void ReplacingFile::discard() {
    if (f) std::fclose(f);
    f = nullptr;
    if (directory >= 0) {
        if (!temporary.empty()) ::unlinkat(directory, temporary.c_str(), 0);
        ::close(directory);
    }
    directory = -1;
    temporary.clear();
}

Opened ReplacingFile::open(const char* path) {
    discard();
    if (constraindirectories && !checkpath(path)) return Opened::refused;
    Target t;
    const Opened o = target(path, t);
    if (o != Opened::ok || t.inplace) {
        if (t.directory >= 0) ::close(t.directory);
        return o == Opened::ok ? openpath(path, "w", &f) : o;
    }
    directory = t.directory;
    name = t.name;
    // A file that may not be written is not replaced either.
    if (t.exists) {
        const int fd = ::openat(directory, name.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) {
            discard();
            return Opened::failed;
        }
        ::close(fd);
    }
    const int fd = newfilein(directory, temporary, t.exists ? 0600 : 0666);
    if (fd < 0) {
        const bool refused = errno == EACCES || errno == EPERM;
        temporary.clear();
        discard();
        // A directory that takes no new file: the file is written as it stands.
        return refused ? openpath(path, "w", &f) : Opened::failed;
    }
    if ((t.exists && ::fchmod(fd, t.status.st_mode & 07777) != 0) || !(f = ::fdopen(fd, "w"))) {
        ::close(fd);
        discard();
        return Opened::failed;
    }
    return Opened::ok;
}

bool ReplacingFile::finish() {
    if (!f) return false;
    bool clean = std::fflush(f) == 0 && !std::ferror(f);
    if (directory >= 0 && clean) clean = ::fsync(::fileno(f)) == 0;
    clean = std::fclose(f) == 0 && clean;
    f = nullptr;
    if (directory >= 0 && clean) {
        clean = ::renameat(directory, temporary.c_str(), directory, name.c_str()) == 0;
        if (clean) temporary.clear();
    }
    discard();
    return clean;
}

// ---------------------------------------------------------------------------
// Files added to in place.

// The text not yet written is dropped first, so that closing writes nothing.
void AppendingFile::giveback() {
    if (!f) return;
    ::__fpurge(f);
    if (length >= 0 && ::ftruncate(::fileno(f), off_t(length)) != 0) kept = true;
    std::fclose(f);
    f = nullptr;
}

Opened AppendingFile::open(const char* path) {
    giveback();
    kept = false;
    struct stat st;
    const Opened o = openstream(path, "a", &f, st);
    if (o != Opened::ok) return o;
    length = S_ISREG(st.st_mode) ? int64_t(st.st_size) : -1;
    std::setvbuf(f, buffer, _IOFBF, sizeof buffer);
    return o;
}

bool AppendingFile::finish() {
    if (!f) return false;
    if (::fflush_unlocked(f) != 0 || ::ferror_unlocked(f)) {
        giveback();
        return false;
    }
    const bool closed = std::fclose(f) == 0;
    f = nullptr;
    return closed;
}

namespace {

// The name on top for openfile: its text, or errors 706 and 707 unwinding.
std::string openedname(DataElement* record, DataElement** psp) {
    DataElement* top = *psp;
    if (!filenamekind(top)) failwith(706, psp, record);
    if (top->rank > 1) failwith(707, psp, record);
    return filenametext(top);
}

// The outcome of an open for openfile: errors 720 and 712 unwind.
void openedas(Opened o, DataElement* record, DataElement** psp) {
    switch (o) {
        case Opened::refused: failwith(720, psp, record);
        case Opened::failed: failwith(712, psp, record);
        case Opened::ok: break;
    }
}

}  // namespace

FILE* openfile(DataElement* record, DataElement** psp, const char* mode, char** outname) {
    const std::string text = openedname(record, psp);
    FILE* stream = nullptr;
    openedas(openpath(text.c_str(), mode, &stream), record, psp);
    if (outname) {
        try {
            *outname = stringdup(text.c_str());
        } catch (...) {
            std::fclose(stream);
            throw;
        }
    }
    return stream;
}

template <typename File>
void openfile(DataElement* record, DataElement** psp, File& file) {
    openedas(file.open(openedname(record, psp).c_str()), record, psp);
}
template void openfile(DataElement* record, DataElement** psp, ReplacingFile& file);
template void openfile(DataElement* record, DataElement** psp, AppendingFile& file);

namespace {

// Whether a file cell's stream is open: CLOSE through any copy of the cell
// marks its operand block.
bool streamopen(const Cell* c) {
    if (!c->value.p[0]) return false;
    const void* anchor = c->value.p[2];
    return !anchor || __atomic_load_n(&blockheader(anchor)->reserved, __ATOMIC_ACQUIRE) == 0;
}

// Visits the cells of the FILE value on top from the last to the first, a
// nested value's cells by the same steps where its cell stands; error code for
// a value (or nested value) without files.
template <typename Act>
void walkfiles(DataElement** psp, DataElement* record, int code, Act act) {
    std::vector<Cell*> pending;
    auto enter = [&](DataElement* e) {
        if (!(e->flags & HASFILE)) failwith(code, psp, record);
        if (!e->data) return;
        const uint32_t n = e->rank == 0 ? 1 : e->count;
        for (uint32_t k = 0; k < n; ++k) pending.push_back(&e->data[k]);
    };
    enter(*psp);
    while (!pending.empty()) {
        Cell* c = pending.back();
        pending.pop_back();
        if (c->kind == KFILE) {
            if (streamopen(c)) act(c);
        } else if (c->kind == KSUBARRAY && c->value.p[0]) {
            enter(static_cast<DataElement*>(c->value.p[0]));
        }
    }
}

}  // namespace

void closefile(DataElement** psp, DataElement* record) {
    walkfiles(psp, record, 727, [](Cell* c) { closefilecell(c); });
}

void rewindfile(DataElement** psp, DataElement* record) {
    walkfiles(psp, record, 728, [](Cell* c) { std::rewind(static_cast<FILE*>(c->value.p[0])); });
}
