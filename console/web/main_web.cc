/*
 * Runs the program through startProgram(), whose result becomes main's exit status.
 */
#include "console/web/program_start_web.h"

int main() { return torvanel::startProgram(); }
