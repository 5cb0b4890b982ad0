// uego-display: the live display of a wideband oxygen sensor controller on the serial line.
// It takes no arguments; the environment names the devices (see the README).
#include "app/program.h"

int main() { return RunProgram(); }
