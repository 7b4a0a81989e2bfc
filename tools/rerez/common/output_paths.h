// output_paths.h: where a command writes, and the check that it never writes over its inputs.
#pragma once

#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

namespace rerez::tool {

// The file a command writes for input: with one input, output if given, else beside the input,
// and for standard input ("-") standard output ("-"). With several inputs, output must name an
// existing directory (a UsageError otherwise) or be empty (beside each input). The name is the
// input's stem ("stdin" for standard input) plus suffix.
std::string OutputPath(const std::string& input, const std::string& output, bool severalInputs, const std::string& suffix);
// the timeline of input, named with ".timeline.json" or ".timeline.csv"
inline std::string TimelinePath(const std::string& input, const std::string& output, bool severalInputs, bool csv) {
  return OutputPath(input, output, severalInputs, csv ? ".timeline.csv" : ".timeline.json");
}

// a picture named on the command line: as given for one input; for several, "-<input stem>" goes
// before the extension (strip.png -> strip-voice.png)
std::string PicturePath(const std::string& option, const std::string& input, bool severalInputs);

// ToolError when an output is one of the inputs (the same file by any path), two outputs are the
// same file, an output is a directory or its directory does not exist; "-" (standard output) is no
// file, and only one output may be it (a UsageError)
void CheckOutputs(const std::vector<std::string>& inputs, const std::vector<std::string>& outputs);

// write(file) fills a temporary file beside path, which replaces path only once it is complete: a
// failure leaves no partial output, and an earlier file of that name as it was. A path that exists
// and is not a regular file (/dev/null, a pipe) is written directly; through a symbolic link, the
// file it points at is replaced.
void WriteOutput(const std::string& path, const std::function<void(const std::string& file)>& write);
// a file's bytes through WriteOutput, or standard output for "-"; a failed write is a ToolError
// naming path, or ClosedPipe when the reader of a pipe has gone (closed_pipe.h), thrown as soon as
// it happens
void WriteTextOutput(const std::string& path, const std::function<void(std::ostream&)>& write);

}  // namespace rerez::tool
