#include "support/platform.h"

#include "support/posix_platform.h"

namespace vantrel {
namespace {

Platform* current = nullptr;

Platform& RealPlatform() {
  static PosixPlatform real;
  return real;
}

}  // namespace

Platform& CurrentPlatform() { return current != nullptr ? *current : RealPlatform(); }

Platform* SetCurrentPlatform(Platform* platform) {
  Platform* previous = current;
  current = platform;
  return previous;
}

}  // namespace vantrel
