// json_lines_writer.cpp: a frame's line, written whole and flushed.
#include "tools/rerez/sound/json_lines_writer.h"

#include <cerrno>
#include <cstring>

#include "tools/rerez/common/tool_error.h"
#include "tools/rerez/cues/timeline_writer.h"

namespace rerez::tool {

// Serialises a frame to one line and sends it in a single fwrite with a flush, so that a reader at
// the other end of a pipe gets each frame at once.
void JsonLinesWriter::Write(const TimelineFrame& frame) {
  // Bytes that are not valid UTF-8 are replaced; the strict default handler would throw.
  line_ = TimelineFrameJson(frame, phonemes_, withMfcc_).dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
  line_ += '\n';
  if (std::fwrite(line_.data(), 1, line_.size(), out_) != line_.size() || std::fflush(out_) != 0)
    throw ToolError(std::string("cannot write to standard output: ") + std::strerror(errno));
}

}  // namespace rerez::tool
