// json_lines_writer.cpp: a frame's line, written whole and flushed.
#include "tools/rerez/sound/json_lines_writer.h"

#include <cerrno>

#include "tools/rerez/common/closed_pipe.h"
#include "tools/rerez/common/json_text.h"

namespace rerez::tool {

// Turns a frame into one line of JSON, hands it to stdio in a single call and flushes, so that a
// reader gets each frame when it is made.
void JsonLinesWriter::Write(const TimelineFrame& frame) {
  JsonText json(-1);
  frames_.Write(json, frame);
  line_.assign(json.text());
  line_ += '\n';
  if (std::fwrite(line_.data(), 1, line_.size(), out_) != line_.size() || std::fflush(out_) != 0)
    FailedWrite(errno, kStandardOutputFailure);
}

}  // namespace rerez::tool
