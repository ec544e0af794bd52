// Translation of DOS-style paths to host paths, in one place.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace vantrel {

using EnvLookup = std::function<std::optional<std::string>(const std::string&)>;

// Backslashes become slashes; a leading drive "X:" becomes the directory
// named by VANTREL_DRIVE_X (kDosPathNotFound when unset or empty); each
// component that does not exist with its exact spelling is matched without
// regard to ASCII case against its directory's entries. Components that
// match nothing keep the spelling given, so new files take the name as
// given. With foldLast false the last component is taken exactly as given
// (an exclusive creation of a name the program made up). A folder that
// cannot be searched or read (access denied, an I/O error) is an error of
// its own, never taken for a name that is not there.
uint16_t TranslateHostPath(const std::string& dosPath, const EnvLookup& env, std::string* host,
                           bool foldLast = true);

// True when `name` matches the DOS wildcard pattern (* and ?), ASCII case
// ignored.
bool WildcardMatch(const std::string& pattern, const std::string& name);

}  // namespace vantrel
