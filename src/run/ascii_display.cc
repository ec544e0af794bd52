/*
 * Lays out the plain-text statistics screen as whole lines, with no cursor movement or colour, and
 * writes it between the codes of the BBS program. Since nothing can reposition the cursor, every
 * box line has to come to exactly 78 columns by itself: a blank, a border, 75 columns of content
 * and a border. WriteAsciiDisplay cleans the caller texts before AsciiScreenLines pads them.
 */
#include "run/ascii_display.h"

#include "run/bbs_codes.h"
#include "run/caller_text.h"
#include "run/display_text.h"
#include "run/run_helpers.h"
#include "support/text_util.h"

namespace vantrel::run {

namespace {

const std::string kLeft = " " + Chr(kBoxVertical);
const std::string kRule = " " + Chr(kBoxTeeLeft) + Repeat(75, kBoxHorizontal) + Chr(kBoxTeeRight);

// A totals line: the label ends with a dash in column 47, the figure
// starts in column 49.
std::string TotalsLine(int indent, const std::string& label, const std::string& figure) {
  // Indent and label must add up to 43 columns for the dash to land in column 47: "Total calls in
  // today" has 20 characters and gets an indent of 23. A figure of 27 columns then ends in column
  // 75, and two blanks lead to the border in column 78.
  return kLeft + Repeat(indent, ' ') + label + " " + Chr(kBoxHorizontal) + " " + figure + "  " +
         Chr(kBoxVertical);
}

std::string CreditLine() {
  std::string text = kLeft + "  Created by Vantrel v" + kVersion + " - the Vantrel developers";
  // Padding the whole line to 77 puts the border in column 78 however long the version text is, as
  // long as the text fits.
  return PadRight(text, ' ', 77) + Chr(kBoxVertical);
}

}  // namespace

std::vector<std::string> AsciiScreenLines(const LastCallRecord& own, const CallCounts& c) {
  // With the blank on either side, 73 characters fill the 75 columns between the borders. Unlike
  // the ANSI screen, the separator here has no unseen bytes, so the width is the visible one.
  const std::string receivedLine = PadRight(own.lastInName + " - " + own.lastInDetail, ' ', 73);
  const std::string madeLine =
      PadRight(own.lastOutName + " - " + own.lastOutDetail.substr(0, 35), ' ', 73);
  const std::string v = Chr(kBoxVertical);
  return {
      " ",
      std::string(" ") + Chr(kBoxTopLeft) + Repeat(75, kBoxHorizontal) + Chr(kBoxTopRight),
      kLeft + " The last call received was from:" + Repeat(42, ' ') + v,
      kLeft + " " + receivedLine + " " + v,
      kRule,
      kLeft + " The last call made was to:" + Repeat(48, ' ') + v,
      kLeft + " " + madeLine + " " + v,
      kRule,
      kLeft + Repeat(75, ' ') + v,
      TotalsLine(23, "Total calls in today", CountText(c.callsIn, 27)),
      TotalsLine(22, "Total calls out today", CountText(c.callsOut, 27)),
      TotalsLine(22, "Total BBS calls today", CountText(c.bbsCalls, 27)),
      TotalsLine(17, "Total files received today", CountText(c.filesReceived, 27)),
      TotalsLine(21, "Total files sent today", CountText(c.filesSent, 27)),
      TotalsLine(22, "Total files requested", CountText(c.filesRequested, 27)),
      TotalsLine(15, "Total K-bytes received today", KiloBytesText(c.bytesReceived, 27)),
      TotalsLine(19, "Total K-bytes sent today", KiloBytesText(c.bytesSent, 27)),
      kLeft + Repeat(75, ' ') + v,
      kRule,
      CreditLine(),
      std::string(" ") + Chr(kBoxBottomLeft) + Repeat(75, kBoxHorizontal) + Chr(kBoxBottomRight),
  };
}

void WriteAsciiDisplay(RunIo& io, const StatsConfig& config, const FrontDoorState& fd) {
  Pause(io.platform(), 700);
  ShowStatus(io, "Creating ASCII Display File");
  TextFile file(io, config.asciiFilePath);
  file.Create(Check::kUnguarded);
  std::optional<BbsCodes> codes = CodesForBbs(config.bbsType);
  // The opening code gets a line of its own above the box, and is left out when the program has
  // none.
  if (codes && codes->opening) file.WriteLine(*codes->opening, Check::kGuarded);
  const LastCallRecord shown = ShownLastCall(fd.ownLastCall, config.bbsType);
  for (const std::string& line : AsciiScreenLines(shown, fd.totals.displayCounts))
    file.WriteLine(line, Check::kGuarded);
  // The closing code for plain text can differ from the ANSI one, so the two fields are not
  // interchangeable.
  if (codes) file.WriteLine(codes->asciiClosing, Check::kGuarded);
  file.Close(Check::kGuarded);
  Pause(io.platform(), 1000);
}

}  // namespace vantrel::run
