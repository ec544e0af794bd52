// The two path routines the run and the file layer share: an existence test
// by directory search and a normaliser for a directory's trailing backslash.
#pragma once

#include <string>

namespace vantrel {

// True when a directory search with the mask 0x3F finds the path: a file of
// any attribute or a directory. Any error counts as not found.
bool PathExists(const std::string& path);
// The same search, telling a missing path from a search that failed: 0 with
// *exists set, where only "no such file" and "no such directory" mean that
// the path is not there; any other failure (a folder that may not be read,
// an I/O error) is returned as its code and *exists is false.
uint16_t LookUpPath(const std::string& path, bool* exists);
// wanted: the path ends in exactly one "\" ("" becomes "\");
// not wanted: every trailing "\" is removed.
std::string SetTrailingBackslash(const std::string& path, bool wanted);

}  // namespace vantrel
