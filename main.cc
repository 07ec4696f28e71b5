#include "console/program_start_posix.h"

int main() { return torvanel::startProgram(); }
