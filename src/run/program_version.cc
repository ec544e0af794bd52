/*
 * Joins a program's name with the package version that the build defines.
 */
#include "run/program_version.h"

namespace vantrel::run {

const char* PackageVersion() { return VANTREL_PACKAGE_VERSION; }

std::string VersionLine(const std::string& program) {
  return program + " " + PackageVersion() + "\n";
}

}  // namespace vantrel::run
