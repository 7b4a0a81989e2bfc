// file_jobs.h: work on many files at once on the host's job system, with a progress line.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "host/host.h"
#include "tools/rerez/common/progress_bar.h"

namespace rerez::tool {

// Runs work(lane, i) for i = 0 .. count - 1 on up to `jobs` workers (0: one per hardware thread).
// Each worker gets its own Host (loaded and initialised before any work starts), whose job system
// runs the library's jobs on that worker's thread. A ToolError, HostError or HostException from
// one file does not stop the others: the result holds one message per file, empty on success.
// The progress line counts files.
std::vector<std::string> ForEachFile(int count, int jobs, const std::string& label,
                                     const std::function<void(host::Host& lane, int i)>& work);
// the same for work that measures its own progress (seconds of audio, say) in a ProgressBar of its own
std::vector<std::string> ForEachFile(int count, int jobs, const std::function<void(host::Host& lane, int i)>& work);

// one line per file that failed on standard error, as "rerez COMMAND: message"; whether any did
bool PrintFileErrors(const char* command, const std::vector<std::string>& errors);

}  // namespace rerez::tool
