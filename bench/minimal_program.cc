// The smallest honest C++ program to set TORVANEL's start-up against: the
// same runtime libraries, one short report written to the standard output.
#include <iostream>

int main() { std::cout << "\r\nInput past end of file\r\n"; }
