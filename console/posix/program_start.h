// Start-up: decide whether the standard streams are the terminal, set the
// terminal up, run the dialogue inside the frame and give everything back.
#pragma once

namespace torvanel {

// Runs the program; the exit status, always 0.
int startProgram();

// Opens each standard stream that the parent closed on /dev/null, so that no
// file opened later (the printer, /dev/tty) takes its number.
void fillClosedStandardStreams();

}  // namespace torvanel
