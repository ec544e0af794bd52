// The version of the installed programs, as --version prints it. The run's
// own screens, display files and report carry the run's version text
// (kVersion in run_helpers.h) instead.
#pragma once

#include <string>

namespace vantrel::run {

// The package version, e.g. "3.0".
const char* PackageVersion();
// "PROGRAM VERSION" and a line end, e.g. "vantrel 3.0\n".
std::string VersionLine(const std::string& program);

}  // namespace vantrel::run
