// The interpreter's entry point.
#include "startup.h"

int main(int argc, char** argv) { return ombrelmain(argc, argv); }
