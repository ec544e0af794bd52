// VANTREL_EXPORT marks what the shared library libvantrel-msgbase offers to
// the programs that use it: the classes and functions of the installed
// headers. The library is built with every other symbol hidden, so what is
// not marked stays inside it and may change without changing its ABI.
#pragma once

#define VANTREL_EXPORT __attribute__((visibility("default")))
