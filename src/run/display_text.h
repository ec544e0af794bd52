// Pieces shared by the two display files: the padded figures and the
// CP437 drawing characters.
#pragma once

#include <cstdint>
#include <string>

namespace vantrel::run {

inline constexpr char kBoxTopLeft = '\xDA';
inline constexpr char kBoxTopRight = '\xBF';
inline constexpr char kBoxBottomLeft = '\xC0';
inline constexpr char kBoxBottomRight = '\xD9';
inline constexpr char kBoxTeeLeft = '\xC3';
inline constexpr char kBoxTeeRight = '\xB4';
inline constexpr char kBoxVertical = '\xB3';
inline constexpr char kBoxHorizontal = '\xC4';
inline constexpr char kFullBlock = '\xDB';
inline constexpr char kUpperHalfBlock = '\xDF';

inline std::string Repeat(int count, char c) { return std::string(static_cast<size_t>(count), c); }
inline std::string Chr(char c) { return std::string(1, c); }

// A figure left-justified in a column of `width` characters.
std::string CountText(uint32_t value, int16_t width);
// A byte counter as whole K-bytes (signed division truncating toward zero).
std::string KiloBytesText(int32_t bytes, int16_t width);

}  // namespace vantrel::run
