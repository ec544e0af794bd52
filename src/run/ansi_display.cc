/*
 * Builds the statistics screen from ANSI escape sequences and CP437 characters and writes it to
 * the configured file between the codes of the BBS program. AnsiScreenLines only formats: it
 * returns fragments, often several to a screen row, and puts the caller texts in as they come, so
 * they must be cleared of control characters first. WriteAnsiDisplay does that and keeps the order
 * of opening code, screen and closing code. The string constants are built from one another at
 * program start, so kEsc has to stay above those that use it.
 */
#include "run/ansi_display.h"

#include "run/bbs_codes.h"
#include "run/caller_text.h"
#include "run/display_text.h"
#include "run/run_helpers.h"
#include "support/text_util.h"

namespace vantrel::run {

namespace {

const std::string kEsc = "\x1b";
const std::string kSave = kEsc + "[s";
const std::string kRestore = kEsc + "[u";
const std::string kFrame = kEsc + "[0;34m";       // blue box lines
const std::string kShadow = kEsc + "[1;30m";      // dark grey shadow
const std::string kLabel = kEsc + "[1;36m";       // bright cyan labels
// Relies on the bold that kLabel switched on: 30 with bold gives a dark grey dash, and 37 with
// bold a bright white figure after it.
const std::string kDash = kEsc + "[30m" + "- " + kEsc + "[37m";
// Takes 23 bytes in the file but three columns on the screen, because its two colour sequences are
// 10 bytes each.
const std::string kSeparator = " " + kEsc + "[0;36;37m- " + kEsc + "[1;37;40m";

std::string At(int row) { return kEsc + "[" + std::to_string(row) + ";1H"; }
std::string Right(int n) { return kEsc + "[" + std::to_string(n) + "C"; }

const std::string kV = Chr(kBoxVertical);
const std::string kBlock = Chr(kFullBlock);

}  // namespace

// A fragment that stops inside a drawn row ends with kSave and the next begins with kRestore, so
// the line end between them does not move the drawing. After a fragment without kSave the next one
// must begin with At(). Colours simply run on from one fragment to the next.
std::vector<std::string> AnsiScreenLines(const LastCallRecord& own, const CallCounts& c) {
  // The width counts bytes, not columns: 93 less the 20 unseen bytes of kSeparator leaves 73
  // columns, 3 to 75 inside the box. A change to the colours in kSeparator must change this number
  // too.
  const std::string receivedLine =
      PadRight(own.lastInName + kSeparator + own.lastInDetail, ' ', 93);
  const std::string madeLine =
      PadRight(own.lastOutName + kSeparator + own.lastOutDetail.substr(0, 35), ' ', 93);
  const std::string h = Chr(kBoxHorizontal);
  // In each box the right edge is column 77 and the shadow column 78, so a longer label needs a
  // shorter Right() after it. On row 2 the 31-letter label starts in column 3, the colon takes
  // column 34, and 35 + 42 = 77.
  return {
      kEsc + "[?7h" + kEsc + "[40m" + kEsc + "[2J" + kFrame + Chr(kBoxTopLeft) +
          Repeat(55, kBoxHorizontal) + kSave,
      kRestore + Repeat(20, kBoxHorizontal) + Chr(kBoxTopRight) + At(2) + kV + " " + kLabel +
          "The last call received was from" + kEsc + "[0;36m" + kSave,
      kRestore + ":" + Right(42) + kEsc + "[34m" + kV + kShadow + kBlock + At(3) + kFrame + kV +
          " " + kEsc + "[1;37m" + receivedLine + " " + kSave,
      kRestore + kFrame + kV + kShadow + kBlock + At(4) + kFrame + Chr(kBoxBottomLeft) +
          Repeat(39, kBoxHorizontal) + kSave,
      kRestore + Repeat(36, kBoxHorizontal) + Chr(kBoxBottomRight) + kShadow + kBlock + At(5) +
          " " + Repeat(22, kUpperHalfBlock) + kSave,
      kRestore + Repeat(55, kUpperHalfBlock) + At(6) + kFrame + Chr(kBoxTopLeft) +
          Repeat(5, kBoxHorizontal) + kSave,
      kRestore + Repeat(70, kBoxHorizontal) + Chr(kBoxTopRight),
      At(7) + kV + " " + kLabel + "The last call made was to" + kEsc + "[0;36m" + ":" +
          Right(48) + kEsc + "[34m" + kV + kShadow + kBlock + At(8) + kSave,
      kRestore + kFrame + kV + " " + kEsc + "[1;37m" + madeLine + " " + kSave,
      kRestore + kFrame + kV + kShadow + kBlock + At(9) + kFrame + Chr(kBoxBottomLeft) +
          Repeat(44, kBoxHorizontal) + kSave,
      kRestore + Repeat(31, kBoxHorizontal) + Chr(kBoxBottomRight) + kShadow + kBlock + At(10) +
          " " + Repeat(26, kUpperHalfBlock) + kSave,
      kRestore + Repeat(51, kUpperHalfBlock) + At(11) + kFrame + Chr(kBoxTopLeft) +
          Repeat(8, kBoxHorizontal) + kSave,
      kRestore + Repeat(67, kBoxHorizontal) + Chr(kBoxTopRight),
      At(12) + kV + Right(24) + kLabel + "Total calls in today " + kDash + CountText(c.callsIn, 28) +
          kFrame + kV + kShadow + kBlock,
      At(13) + kFrame + kV + Right(23) + kLabel + "Total calls out today " + kDash +
          CountText(c.callsOut, 28) + kFrame + kV + kSave,
      kRestore + kShadow + kBlock + At(14) + kFrame + kV + Right(23) + kLabel +
          "Total BBS calls today " + kDash + CountText(c.bbsCalls, 27) + kSave,
      kRestore + " " + kFrame + kV + kShadow + kBlock + At(15) + kFrame + kV + Right(18) + kLabel +
          "Total files received today" + kSave,
      kRestore + " " + kDash + CountText(c.filesReceived, 28) + kFrame + kV + kShadow + kBlock +
          At(16) + kFrame + kV + Right(22) + kLabel + "Total files" + kSave,
      kRestore + " sent today " + kDash + CountText(c.filesSent, 28) + kFrame + kV + kShadow +
          kBlock + At(17) + kFrame + kV + Right(23) + kLabel + kSave,
      kRestore + "Total files requested " + kDash + CountText(c.filesRequested, 28) + kFrame + kV +
          kShadow + kBlock + At(18) + kFrame + kV + kSave,
      kRestore + Right(16) + kLabel + "Total K-Bytes received today " + kDash +
          KiloBytesText(c.bytesReceived, 28) + kFrame + kV + kSave,
      kRestore + kShadow + kBlock + At(19) + kFrame + kV + Right(20) + kLabel +
          "Total K-Bytes sent today " + kDash + KiloBytesText(c.bytesSent, 28) + kSave,
      kRestore + kFrame + kV + kShadow + kBlock + At(20) + kFrame + Chr(kBoxBottomLeft) +
          Repeat(36, kBoxHorizontal) + kSave,
      kRestore + Repeat(39, kBoxHorizontal) + Chr(kBoxBottomRight) + kShadow + kBlock + At(21) +
          " " + Repeat(18, kUpperHalfBlock) + kSave,
      kRestore + Repeat(59, kUpperHalfBlock) + At(22) + " " + kEsc + "[0m" + kSave,
      kRestore + "Vantrel v" + kVersion,
  };
}

void WriteAnsiDisplay(RunIo& io, const StatsConfig& config, const FrontDoorState& fd) {
  Pause(io.platform(), 700);
  ShowStatus(io, "Creating ANSI Display File", Check::kUnguarded);
  TextFile file(io, config.ansiFilePath);
  file.Create(Check::kUnguarded);
  std::optional<BbsCodes> codes = CodesForBbs(config.bbsType);
  // Some programs have closing codes but no opening code; the first fragment clears the screen
  // itself with ESC[2J.
  if (codes && codes->opening) file.WriteLine(*codes->opening, Check::kGuarded);
  // The texts are made harmless before the screen is laid out. Done on the finished lines, the
  // replacement would also destroy the screen's own escape sequences.
  const LastCallRecord shown = ShownLastCall(fd.ownLastCall, config.bbsType);
  for (const std::string& line : AnsiScreenLines(shown, fd.totals.displayCounts))
    file.WriteLine(line, Check::kGuarded);
  // For a type outside 1 to 10 the file holds the bare screen, and neither the feature text nor
  // its pause comes.
  if (codes) {
    file.WriteLine(codes->ansiClosing, Check::kGuarded);
    Pause(io.platform(), codes->featurePause);
    ShowStatus(io, codes->featureText);
  }
  file.Close(Check::kGuarded);
}

}  // namespace vantrel::run
