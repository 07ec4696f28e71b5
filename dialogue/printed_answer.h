#pragma once

#include "dialogue/dialogue_driver.h"

namespace torvanel {

// The screen answer with a horse identifier and one line on the printer.
void printedAnswer(Dialogue& dialogue);

}  // namespace torvanel
