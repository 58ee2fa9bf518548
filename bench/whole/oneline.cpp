// The yardstick of start-up: a C++ program, built and linked as the
// interpreter is, that prints one line and exits.
#include <iostream>

int main() {
    std::cout << "one line" << std::endl;
    return 0;
}
