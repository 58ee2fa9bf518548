// Version, build and structure texts.
#pragma once

// The version text in a new block of the process allocator; the caller prints
// it and frees it (free). Error 27 (unwinding) when there is no memory.
char* version();
// The build description (system, build time, build command) in a new block;
// the caller prints it and frees it.
char* system_architecture();
// The listing of record sizes, element sizes and numeric limits (option -vv),
// on standard output.
void internals();
