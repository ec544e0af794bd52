// vantrel: one statistics run in the current directory. It takes no
// arguments; everything comes from vantrel.cfg and the FD variable.
#include "run/vantrel_run.h"
#include "support/platform.h"

int main() { return vantrel::run::RunVantrel(vantrel::CurrentPlatform()); }
