// File names and FILE values.
//
// Safety of names: a file name is only ever handed to open(2), never to a
// shell. Under the directory constraint its text is checked first and the
// open itself resolves the path beneath the working directory, so that a
// symbolic link cannot lead out of it either.
#include "files.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <linux/openat2.h>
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

}  // namespace

// Where the kernel cannot resolve beneath a directory: the path's directory
// and, for a symbolic link, its target must resolve within the working one.
int resolvedopen(const char* path, int flags) {
    char cwd[PATH_MAX], where[PATH_MAX];
    if (!::getcwd(cwd, sizeof cwd)) return -1;
    std::string dir(path);
    const size_t slash = dir.rfind('/');
    dir = slash == std::string::npos ? std::string(".") : dir.substr(0, slash + 1);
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

Opened openpath(const char* path, const char* mode, FILE** stream) {
    *stream = nullptr;
    if (constraindirectories && !checkpath(path)) return Opened::refused;
    const int flags = openflags(mode);
    int fd;
    if (constraindirectories) {
        fd = constrainedopen(path, flags);
        if (fd < 0 && errno == EXDEV) return Opened::refused;
    } else {
        fd = ::open(path, flags | O_CLOEXEC, 0666);
    }
    if (fd < 0) return Opened::failed;
    // A directory opens for reading but reads nothing: it is no file here.
    struct stat st;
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

FILE* openfile(DataElement* record, DataElement** psp, const char* mode, char** outname) {
    DataElement* top = *psp;
    if (!filenamekind(top)) failwith(706, psp, record);
    if (top->rank > 1) failwith(707, psp, record);
    const std::string text = filenametext(top);
    FILE* stream = nullptr;
    switch (openpath(text.c_str(), mode, &stream)) {
        case Opened::refused: failwith(720, psp, record);
        case Opened::failed: failwith(712, psp, record);
        case Opened::ok: break;
    }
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
