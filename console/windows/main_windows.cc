/*
 * Hands the run to startProgram, whose result becomes the exit code.
 */
#include "console/windows/program_start_windows.h"

int main() { return torvanel::startProgram(); }
