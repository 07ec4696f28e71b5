#include "pace/race_figures.h"

#include "console/printer_channel.h"

namespace torvanel {

void resetFigures(RaceFigures& figures, PrinterChannel& printer) {
  figures = RaceFigures{};
  printer.close();
}

}  // namespace torvanel
