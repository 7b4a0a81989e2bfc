// status_line.h: standard error's line drawn in place on a terminal (a progress bar, the live
// meter), and every other line printed there, which must not land on it.
//
// A line in place is drawn over itself after a carriage return and left open, without a newline.
// A note printed while it is open would run on from its end, so every line the tool prints on
// standard error goes through here: the open line is cleared, the note printed on a line of its
// own, and the open line drawn again below it. Any thread may call these.
#pragma once

#include <string>

namespace rerez::tool {

// Draws text as the line in place, over the one drawn before (text that may be shorter than that
// one starts with "\033[K", which clears the rest). For a terminal only: the callers draw when
// standard error is one.
void DrawStatusLine(const std::string& text);
// ends the line in place as last drawn, with a newline; nothing when none is open
void EndStatusLine();

// line and a newline on standard error, below the line in place, which goes on under it
void PrintLine(const std::string& line);
// The program's last line (its end on a signal): on a terminal it starts a line of its own, ending
// the line in place or the ^C the terminal echoed; nothing is drawn after it.
void PrintLastLine(const std::string& line);

}  // namespace rerez::tool
