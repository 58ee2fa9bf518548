// Version, build and structure texts.
#include "system.h"

#include <cfloat>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "exception.h"
#include "givingback.h"
#include "value.h"

namespace {

constexpr const char* PRODUCT = "Ombrel 1.0";
constexpr const char* COREVERSION = "1.0 (coprocessors 1.0)";
constexpr int BUILD = 1;
constexpr const char* NOTICE =
    "Ombrel, an interpreter of a stack-based array language.\n"
    "Copyright (c) 2026 the Ombrel developers.";

// The system the program was built on: operating system, kernel release and
// processor, joined by full stops. The build may give it; otherwise what the
// compiler knows of its target.
#ifdef OMBREL_BUILD_SYSTEM
constexpr const char* BUILDSYSTEM = OMBREL_BUILD_SYSTEM;
#else
#if defined(__x86_64__)
#define OMBREL_CPU "x86_64"
#elif defined(__aarch64__)
#define OMBREL_CPU "aarch64"
#else
#define OMBREL_CPU "unknown"
#endif
#if defined(__linux__)
constexpr const char* BUILDSYSTEM = "Linux.unknown." OMBREL_CPU;
#else
constexpr const char* BUILDSYSTEM = "unknown.unknown." OMBREL_CPU;
#endif
#endif

// The compiler and the options the build compiled the sources with (given by
// the build from its own settings), the compiler's version between them.
#ifndef OMBREL_BUILD_COMPILER
#error "OMBREL_BUILD_COMPILER: the build gives the compiler's name"
#endif
#ifndef OMBREL_BUILD_FLAGS
#error "OMBREL_BUILD_FLAGS: the build gives the compiler's options"
#endif
constexpr const char* BUILDCOMMAND = OMBREL_BUILD_COMPILER " " __VERSION__ " " OMBREL_BUILD_FLAGS;

char* newtext(size_t n) {
    char* p = static_cast<char*>(allocatedwaiting([n] { return std::malloc(n); }));
    if (!p) exceptionjump(27);
    return p;
}

int monthnumber(const char* mmm) {
    static const char* names[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                    "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    for (int i = 0; i < 12; ++i)
        if (std::strncmp(mmm, names[i], 3) == 0) return i + 1;
    return 0;
}

}  // namespace

char* version() {
    const char* format = "\n\n-- %s version %s [build %d] %s --\n\n%s\n\n";
    int n = std::snprintf(nullptr, 0, format, PRODUCT, COREVERSION, BUILD, "64-bit", NOTICE);
    char* text = newtext(size_t(n) + 1);
    std::snprintf(text, size_t(n) + 1, format, PRODUCT, COREVERSION, BUILD, "64-bit", NOTICE);
    return text;
}

char* system_architecture() {
    // The build time as hours:minutes.seconds and day/month/year, two digits each.
    const char* date = __DATE__;  // "Mmm dd yyyy"
    const char* time = __TIME__;  // "hh:mm:ss"
    int day = std::atoi(date + 4);
    int year = std::atoi(date + 7) % 100;
    char when[32];
    std::snprintf(when, sizeof when, "%.2s:%.2s.%.2s %02d/%02d/%02d", time, time + 3, time + 6, day,
                  monthnumber(date), year);
    const char* format = "%s at %s with\n %s";
    int n = std::snprintf(nullptr, 0, format, BUILDSYSTEM, when, BUILDCOMMAND);
    char* text = newtext(size_t(n) + 1);
    std::snprintf(text, size_t(n) + 1, format, BUILDSYSTEM, when, BUILDCOMMAND);
    return text;
}

void internals() {
    std::printf("Structure sizes:\n\n");
    std::printf("\t data element (common size): %d\n", int(sizeof(DataElement)));
    // Every element kind lives in one 40-byte Cell; the continuation header of
    // a yielded function is one record.
    const int cell = int(sizeof(Cell));
    std::printf("\t ascii: %d\n", cell);
    std::printf("\t unicode: %d\n", cell);
    std::printf("\t integer: %d\n", cell);
    std::printf("\t real: %d\n", cell);
    std::printf("\t complex: %d\n", cell);
    std::printf("\t quaternion: %d\n", cell);
    std::printf("\t octonion: %d\n", cell);
    std::printf("\t file: %d\n", cell);
    std::printf("\t continuation: %d\n", int(sizeof(DataElement)));
    std::printf("\t subarray: %d\n", cell);
    std::printf("\t filler: %d\n", cell);
    std::printf("\nIndividual element sizes (precisions):\n\n");
    std::printf("\t character: %d\n", 1);
    std::printf("\t integer: %d\n", 8);
    std::printf("\t real: %d\n", 8);
    std::printf("\t complex: %d\n", 16);
    std::printf("\t quaternion: %d\n", 32);
    std::printf("\t octonion: %d\n", 64);
    std::printf("\n");
    std::printf("Computer internal integer sizes:\n\n");
    std::printf("\t unsigned char: %d\n", int(sizeof(unsigned char)));
    std::printf("\t unsigned short int: %d\n", int(sizeof(unsigned short)));
    std::printf("\t unsigned int: %d\n", int(sizeof(unsigned int)));
    std::printf("\t unsigned long int: %ld\n", long(sizeof(unsigned long)));
    std::printf("\n(All sizes are in bytes.)\n\n");
    std::printf("Computer implementation precision data:\n\n");
    std::printf("\tGreatest INTEGER value = %ld\n\n", long(INT64_MAX));
    std::printf("\tGreatest integer REAL value = %ld\n", 9007199254740991L);
    std::printf("\tREAL value precision = %.16lg\n", 1e-15);
    std::printf("\t\tprecision in decimal numbers = %lg digits\n", 15.59);
    std::printf("\t\teps = %lg\n", 1.110223025e-16);
    std::printf("\t\tomega = %lg\n", DBL_MAX);
    std::printf("\n\n");
    std::fflush(stdout);
}
