// file_jobs.cpp: the worker lanes.
#include "tools/rerez/common/file_jobs.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>

#include "tools/rerez/common/messages.h"
#include "tools/rerez/common/status_line.h"

namespace rerez::tool {
namespace {

// work(lane, i) for every file, then done(i) whether it succeeded or not
std::vector<std::string> RunLanes(int count, int jobs, const std::function<void(host::Host& lane, int i)>& work,
                                  const std::function<void(int i)>& done) {
  // One slot per file, sized before the workers start, so each writes its own element without a
  // lock.
  std::vector<std::string> errors(static_cast<size_t>(count));
  // Past this point at least one lane exists, which lanes[0] below relies on.
  if (count <= 0) return errors;
  // hardware_concurrency() may return 0 when the count is unknown.
  const int hardware = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  // Three files with jobs 0 on eight hardware threads give three workers.
  const int workers = std::min(count, jobs > 0 ? jobs : hardware);

  // every Host initialises the library, so all of them exist before the first job runs
  host::Host::Options serial;
  serial.workerCount = 1;
  std::vector<std::unique_ptr<host::Host>> lanes;
  for (int w = 0; w < workers; ++w) lanes.push_back(std::make_unique<host::Host>(serial));
  Detail("library " + lanes[0]->library().LoadedFile() + ", " + std::to_string(workers) +
         (workers == 1 ? " file at a time" : " files at a time"));
  host::JobSystem pool(workers);

  // fetch_add hands out each index once, so a worker done with a short file takes the next one at
  // once.
  std::atomic<int> next{0};
  pool.RunOnWorkers(workers, [&](int worker) {
    for (int i = next.fetch_add(1); i < count; i = next.fetch_add(1)) {
      try {
        work(*lanes[static_cast<size_t>(worker)], i);
      } catch (const std::exception& e) {
        // ClosedPipe is not a std::exception, so it passes this handler instead of becoming one
        // file's error.
        errors[static_cast<size_t>(i)] = e.what();
        // An empty string means success, so a failure without a message needs some text.
        if (errors[static_cast<size_t>(i)].empty()) errors[static_cast<size_t>(i)] = "failed";
      }
      // Runs on the worker's thread, so done must allow calls from several workers at once.
      done(i);
    }
  });
  return errors;
}

}  // namespace

std::vector<std::string> ForEachFile(int count, int jobs, const std::string& label,
                                     const std::function<void(host::Host& lane, int i)>& work) {
  ProgressBar progress(label, count, "files");
  return RunLanes(count, jobs, work, [&progress](int) { progress.Step(); });
}

std::vector<std::string> ForEachFile(int count, int jobs, const std::function<void(host::Host& lane, int i)>& work) {
  return RunLanes(count, jobs, work, [](int) {});
}

bool PrintFileErrors(const char* command, const std::vector<std::string>& errors) {
  bool failed = false;
  // Messages come out in file order, whatever order the files finished in.
  for (const std::string& e : errors)
    if (!e.empty()) PrintLine(std::string("rerez ") + command + ": " + e), failed = true;
  return failed;
}

}  // namespace rerez::tool
