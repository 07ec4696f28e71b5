// Start-up on Windows: decide whether the standard handles are the console,
// set the console up, run the dialogue inside the frame and give everything
// back.
#pragma once

namespace torvanel {

// Runs the program; the exit status, always 0.
int startProgram();

}  // namespace torvanel
