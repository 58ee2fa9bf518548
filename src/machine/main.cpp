// The interpreter's entry point.
#include "startup.h"

int main(int argc, char** argv) { return ombrelmain(argc, argv); }

#if defined(__SANITIZE_ADDRESS__)
// Under AddressSanitizer an allocation that cannot be had returns null, as
// it does in the other builds, so that it is reported as error 27 instead of
// ending the process.
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }
#endif
