// file_jobs.cpp: the worker lanes, with a progress bar of the files done.
#include "tools/rerez/common/file_jobs.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>
#include <thread>

#include "tools/rerez/common/progress_bar.h"

namespace rerez::tool {

std::vector<std::string> ForEachFile(int count, int jobs, const std::string& label,
                                     const std::function<void(host::Host& lane, int i)>& work) {
  std::vector<std::string> errors(static_cast<size_t>(count));
  if (count <= 0) return errors;
  const int hardware = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  const int workers = std::min(count, jobs > 0 ? jobs : hardware);

  // every Host initialises the library, so all of them exist before the first job runs
  host::Host::Options serial;
  serial.workerCount = 1;
  std::vector<std::unique_ptr<host::Host>> lanes;
  for (int w = 0; w < workers; ++w) lanes.push_back(std::make_unique<host::Host>(serial));
  host::JobSystem pool(workers);

  ProgressBar progress(label, count);
  std::atomic<int> next{0};
  pool.RunOnWorkers(workers, [&](int worker) {
    for (int i = next.fetch_add(1); i < count; i = next.fetch_add(1)) {
      try {
        work(*lanes[static_cast<size_t>(worker)], i);
      } catch (const std::exception& e) {
        errors[static_cast<size_t>(i)] = e.what();
        if (errors[static_cast<size_t>(i)].empty()) errors[static_cast<size_t>(i)] = "failed";
      }
      progress.Step();
    }
  });
  return errors;
}

bool PrintFileErrors(const char* command, const std::vector<std::string>& errors) {
  bool failed = false;
  for (const std::string& e : errors)
    if (!e.empty()) std::fprintf(stderr, "rerez %s: %s\n", command, e.c_str()), failed = true;
  return failed;
}

}  // namespace rerez::tool
