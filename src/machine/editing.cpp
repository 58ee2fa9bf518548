// EDIT and TEXTEDIT: the top value goes to an external editor in a temporary
// file; what the editor leaves is run (EDIT) or pushed as text (TEXTEDIT).
//
// The file is made with mkstemp (a unique name, created exclusively, readable
// by its owner only) and removed however the word ends. The editor is started
// without a shell: EDITOR (vi when it is unset or blank) is split on blanks
// and tabs into the program and its arguments, the file's name is added as
// one more argument, and the whole is started with posix_spawnp. SHELL is set
// for the editor to this interpreter, so that the editor's shell commands
// come back here.
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "../runtime/exception.h"
#include "../runtime/opcodes.h"
#include "../runtime/printer.h"
#include "../runtime/refderef.h"
#include "../translator/fill.h"
#include "filetext.h"
#include "machine.h"
#include "tracing.h"

extern char** environ;

namespace {

// The temporary file: its name, and the stream open on it, if any. Both go
// when the word ends, however it ends.
struct TempFile {
    std::string path;
    FILE* stream = nullptr;
    ~TempFile() {
        if (stream) std::fclose(stream);
        if (!path.empty()) unlink(path.c_str());
    }
    bool close() {
        FILE* s = stream;
        stream = nullptr;
        return std::fclose(s) == 0;
    }
};

// Makes the temporary file in TMPDIR (or /tmp) and opens it for writing.
bool maketemp(TempFile& t) {
    const char* dir = std::getenv("TMPDIR");
    std::string name = dir && dir[0] == '/' ? dir : "/tmp";
    name += "/ombrelXXXXXX";
    std::vector<char> buffer(name.begin(), name.end());
    buffer.push_back('\0');
    const int fd = mkstemp(buffer.data());
    if (fd < 0) return false;
    t.path = buffer.data();
    t.stream = fdopen(fd, "w");
    if (!t.stream) {
        close(fd);
        return false;
    }
    return true;
}

bool blankchar(char c) { return c == ' ' || c == '\t'; }

// EDITOR split on blanks; vi when it is unset or holds only blanks.
std::vector<std::string> editorcommand() {
    std::vector<std::string> words;
    const char* e = std::getenv("EDITOR");
    for (const char* p = e ? e : ""; *p;) {
        while (*p && blankchar(*p)) ++p;
        const char* start = p;
        while (*p && !blankchar(*p)) ++p;
        if (p > start) words.emplace_back(start, p);
    }
    if (words.empty()) words.emplace_back("vi");
    return words;
}

// This interpreter as the editor's SHELL: the program "ombrel" found along
// PATH, as the shell's `which` would find it; else the running program itself.
std::string interpreterpath() {
    const char* path = std::getenv("PATH");
    for (const char* p = path ? path : ""; p && *p;) {
        const char* colon = std::strchr(p, ':');
        std::string dir = colon ? std::string(p, colon) : std::string(p);
        if (dir.empty()) dir = ".";
        const std::string candidate = dir + "/ombrel";
        struct stat st;
        if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(candidate.c_str(), X_OK) == 0)
            return candidate;
        p = colon ? colon + 1 : nullptr;
    }
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    return n > 0 ? std::string(self, size_t(n)) : std::string();
}

// Runs the editor on the file and waits for it. 0, or the errno that kept it
// from starting.
int runeditor(const std::string& file, std::string& program) {
    std::vector<std::string> words = editorcommand();
    program = words[0];
    words.push_back(file);
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);

    std::string shell = "SHELL=" + interpreterpath();
    std::vector<char*> envp;
    for (char** e = environ; e && *e; ++e)
        if (std::strncmp(*e, "SHELL=", 6) != 0) envp.push_back(*e);
    envp.push_back(shell.data());
    envp.push_back(nullptr);

    // The editor starts with every signal at its default action and none
    // blocked, so that the keyboard's Ctrl-C reaches it as usual. This process
    // keeps its own handler while it waits: an interrupt is only noted then,
    // and acted on once the editor has returned.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t all, none;
    sigfillset(&all);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    std::fflush(stdout);
    std::fflush(stderr);
    // The editor reads the keyboard, never this interpreter's own input: when
    // standard input is not a terminal (a programme piped in) the editor gets
    // the controlling terminal, or no input at all, so that it does not eat
    // the sentences still to come.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    int keyboard = -1;
    if (!isatty(0)) {
        keyboard = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (keyboard < 0) keyboard = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (keyboard >= 0) posix_spawn_file_actions_adddup2(&actions, keyboard, 0);
    }
    pid_t pid;
    const int failed = posix_spawnp(&pid, argv[0], &actions, &attr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (keyboard >= 0) ::close(keyboard);
    posix_spawnattr_destroy(&attr);
    if (!failed) {
        int status;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
    return failed;
}

// The whole file as bytes.
bool readall(FILE* f, std::string& text) {
    char chunk[8192];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) {
        text.append(chunk, n);
        pollwork();
    }
    return !std::ferror(f);
}

// The text the editor left, less its last newline, as a character value. A
// last character that is not a newline is kept: it is the user's text (the
// file as written here ends without one).
void textvalue(DataElement* e, const std::string& text) {
    const size_t n = text.size() - (!text.empty() && text.back() == '\n');
    charactervalue(e, text.substr(0, n));
}

}  // namespace

Outcome edit(Level& L, DataElement* record) {
    const bool text = record->operand == op::TEXTREAD;
    // TEXTEDIT of an empty level pushes: the room is there before anything is done.
    if (text && entries(L) == 0 && L.sp >= stacktop) return refuse(L, 806, record);
    TempFile t;
    if (!maketemp(t)) return refuse(L, 711, record);
    if (entries(L) > 0) {
        DataElement* top = L.sp;
        if (text) dump(t.stream, "", top);
        PrintOut = 1;
        disass(t.stream, "", top, 0, 1);
        PrintOut = 0;
        operations += double(top->count);
    }
    // A file that could not be written whole is not read back as the value.
    if (std::fflush(t.stream) != 0 || std::ferror(t.stream) || !t.close()) return refuse(L, 711, record);

    std::string program;
    const int failed = runeditor(t.path, program);
    // An interrupt that came while the editor ran stops the sentence here,
    // with the stack as it was.
    pollinterrupt();
    if (const int e = failed) {
        stepping = 1;
        std::fprintf(stderr, "\nThe editor can not be started: %s: %s.\n", program.c_str(), std::strerror(e));
        std::fflush(stderr);
        return Outcome::leave;
    }

    t.stream = std::fopen(t.path.c_str(), "r");
    if (!t.stream) return refuse(L, 710, record);
    std::string content;
    if (text && !readall(t.stream, content)) return refuse(L, 710, record);
    DataElement result;
    if (text) textvalue(&result, content);
    if (entries(L) > 0) popentry(L);
    if (!text) return runfile(L, record, t.stream, t.path);
    *++L.sp = result;
    return Outcome::next;
}
