#pragma once
// The cold-start benchmark's view into a start of the program. With QMD_STARTUP_TIMES set in
// the environment, each moment below is printed on standard error as "<moment> <ns>" (the
// system-wide monotonic clock, so another process can subtract its own start) and the program
// quits once the first page is painted. Without it these do nothing.

namespace qmd::startup {

// "main": the program's code starts (the dynamic libraries are loaded);
// "opened": the first document is open in the PDF library.
void mark(const char *moment);
// "painted": the first picture of a page is on screen; then the program quits.
void firstPagePainted();

} // namespace qmd::startup
