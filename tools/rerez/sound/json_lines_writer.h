// json_lines_writer.h: one JSON object per frame on a stream, each line flushed as it is written.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "tools/rerez/cues/timeline_writer.h"
#include "tools/rerez/lipsync/timeline.h"

namespace rerez::tool {

class JsonLinesWriter {
 public:
  JsonLinesWriter(std::FILE* out, const std::vector<std::string>& phonemes, bool withMfcc)
      : out_(out), frames_(phonemes, withMfcc) {}
  // A timeline frame's object (its scores as given) on one line of standard output (out); a
  // ToolError when it cannot take it, ClosedPipe when its reader has gone.
  void Write(const TimelineFrame& frame);

 private:
  std::FILE* out_;
  FrameJson frames_;
  std::string line_;
};

}  // namespace rerez::tool
