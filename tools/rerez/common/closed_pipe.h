// closed_pipe.h: a reader that closes the tool's output early ends the command quietly, and well.
//
// `rerez live ... | head -3`, `rerez analyze voice.wav -o - | head`: once the reader of a pipe has
// closed it, nothing the command still has to write can go anywhere, and the reader got what it
// asked for. As with other tools of a pipeline the command then ends, says nothing and exits 0;
// but it ends by unwinding rather than by SIGPIPE's kill, so unfinished outputs are removed and
// devices and streams are closed as on any other way out. Outputs written whole before stay.
//
// Every write of an output reports its failure through FailedWrite, which throws ClosedPipe for a
// pipe without a reader; Main ends with 0 on ClosedPipe.
#pragma once

#include <string>

namespace rerez::tool {

// Thrown by a write into a pipe whose reader has gone. Not a std::exception, so that nothing
// that handles failures (one file's error among many) takes it for one.
struct ClosedPipe {};

// From now on SIGPIPE no longer ends the program: the write that raised it fails with EPIPE. The
// signal is caught rather than ignored, so a program started from here gets its default back.
void CatchClosedPipes();

// After a write that failed with error (an errno): ClosedPipe for a pipe without a reader, else
// a ToolError "what: REASON".
[[noreturn]] void FailedWrite(int error, const std::string& what);
// what a failed write to standard output says before its reason
inline constexpr char kStandardOutputFailure[] = "standard output: cannot write";

// What printf and std::cout left in standard output's buffer, written: nothing more when its
// reader has gone, a ToolError when it cannot be written.
void FinishStandardOutput();

}  // namespace rerez::tool
