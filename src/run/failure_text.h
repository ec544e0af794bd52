// The texts of the run's failures for standard error: one line each, with
// the cause in words and, for a DOS path, the Linux path it became, so that
// a sysop reading cron's mail or an error log sees what to mend.
#pragma once

#include <cstdint>
#include <string>

#include "support/dos_error_text.h"  // DosErrorText: the cause in words
#include "support/platform.h"

namespace vantrel::run {

// The absolute Linux path that `dosPath` becomes, without a trailing
// slash; empty when the path does not translate (a drive not mapped).
std::string LinuxPathOf(Platform& platform, const std::string& dosPath);

// `dosPath` (CP437) in the terminal's character set, then where it went:
//   C:\FD\SETUP.FD (/srv/dos/c/FD/SETUP.FD: no such file)
//   H:\NEXUS\VANTREL.ANS: drive H: is not mapped (set VANTREL_DRIVE_H)
// `cause` is the text after the Linux path; empty: the path alone.
std::string PathWithCause(Platform& platform, const std::string& dosPath,
                          const std::string& cause);

// The code a missing file or directory is reported with: "no such file"
// when its directory is there, else the directory's own error.
uint16_t MissingPathCode(Platform& platform, const std::string& dosPath);

// Why a file of the work folder (vantrel.cfg, vantrel.dat, vantrel.lck)
// could not be made: "the work folder /srv/bbs may not be written by this
// user; ...".
std::string WorkFolderRefusal(Platform& platform);

}  // namespace vantrel::run
