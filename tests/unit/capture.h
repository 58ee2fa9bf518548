// Capturing what the code under test writes on standard output or standard
// error: the descriptor is pointed at a temporary file from capture...() to
// captured...(), which restores it and returns the text. Streams are flushed
// at both ends, so the text holds what stdio and iostreams had buffered.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <stdexcept>
#include <string>

namespace testcapture {

struct Redirect {
    int fd;
    int saved = -1;
    std::FILE* file = nullptr;
};

inline Redirect& of(int fd) {
    static Redirect out{STDOUT_FILENO}, err{STDERR_FILENO};
    return fd == STDOUT_FILENO ? out : err;
}

inline void flushall() {
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
}

inline void begin(int fd) {
    Redirect& r = of(fd);
    if (r.file) throw std::logic_error("descriptor already captured");
    flushall();
    r.file = std::tmpfile();
    if (!r.file) throw std::runtime_error("no temporary file for a capture");
    r.saved = dup(fd);
    dup2(fileno(r.file), fd);
}

inline std::string end(int fd) {
    Redirect& r = of(fd);
    if (!r.file) throw std::logic_error("descriptor not captured");
    flushall();
    dup2(r.saved, fd);
    close(r.saved);
    std::string text;
    std::rewind(r.file);
    char buf[4096];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, r.file)) > 0;) text.append(buf, n);
    std::fclose(r.file);
    r.file = nullptr;
    r.saved = -1;
    return text;
}

}  // namespace testcapture

inline void capturestdout() { testcapture::begin(STDOUT_FILENO); }
inline void capturestderr() { testcapture::begin(STDERR_FILENO); }
inline std::string capturedstdout() { return testcapture::end(STDOUT_FILENO); }
inline std::string capturedstderr() { return testcapture::end(STDERR_FILENO); }

// What f writes on standard error.
template <class F>
std::string stderrof(F f) {
    capturestderr();
    try {
        f();
    } catch (...) {
        capturedstderr();
        throw;
    }
    return capturedstderr();
}
