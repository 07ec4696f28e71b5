// Start-up in a browser page or under node: wire the devices of the place
// the program runs in, run the dialogue inside the frame and give the
// terminal back.
#pragma once

namespace torvanel {

// Runs the program; the exit status, always 0.
int startProgram();

}  // namespace torvanel
