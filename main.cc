/*
 * Hands control straight to startProgram and makes its result the exit status.
 */
#include "console/posix/program_start.h"

int main() { return torvanel::startProgram(); }
