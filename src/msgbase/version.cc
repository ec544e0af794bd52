/*
 * Returns the version text that the VANTREL_VERSION_STRING macro supplies at compile time.
 */
#include "msgbase/version.h"

namespace vantrel {

const char* Version() { return VANTREL_VERSION_STRING; }

}  // namespace vantrel
