// Building a file from pieces of others: positioned copies and writes over
// open handles with DOS result codes, for a program that rewrites an area
// beside the old files and puts the new ones in place. A write past the end
// leaves a hole (read as zero bytes, taking no disk space).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/platform.h"

namespace vantrel {

// Reads exactly `count` bytes at `offset`; fewer is kDosReadPastEnd.
uint16_t ReadExactAt(FileHandle file, uint32_t offset, void* buf, uint32_t count);
// Writes `count` bytes at `offset`; fewer stored is kDosShortWrite, and a
// write that would pass the last 32-bit position is refused as such.
uint16_t WriteExactAt(FileHandle file, uint32_t offset, const void* buf, uint32_t count);
// Copies `length` bytes from `from` at `fromOffset` to `to` at `toOffset`
// (the two may be the same file when the ranges do not overlap), through
// `scratch`.
uint16_t CopyBytes(FileHandle from, uint32_t fromOffset, FileHandle to, uint32_t toOffset,
                   uint32_t length, std::vector<uint8_t>& scratch);
// Creates `path` afresh, read/write: a file left there by an earlier run that
// was stopped is deleted first. The caller closes the handle.
uint16_t CreateFreshFile(const std::string& path, FileHandle* handle);

}  // namespace vantrel
