// status_line.cpp: what the line in place shows, whether it is open, and the writes around it.
#include "tools/rerez/common/status_line.h"

#include <unistd.h>

#include <cstdio>
#include <mutex>

namespace rerez::tool {
namespace {

struct StatusLine {
  std::mutex mutex;
  std::string text;    // as last drawn
  bool open = false;   // drawn and not ended: the cursor stands at its end
  bool ended = false;  // the program's last line is out
};

StatusLine& State() {
  static StatusLine* state = new StatusLine;  // never destroyed: a signal's last line may come during exit
  return *state;
}

// one write, so that the pieces of a line stay together
void Put(const std::string& bytes) {
  std::fwrite(bytes.data(), 1, bytes.size(), stderr);
  std::fflush(stderr);
}

}  // namespace

void DrawStatusLine(const std::string& text) {
  StatusLine& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (s.ended) return;
  s.text = text;
  s.open = true;
  Put("\r" + text);
}

void EndStatusLine() {
  StatusLine& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (!s.open) return;
  s.open = false;
  Put("\n");
}

void PrintLine(const std::string& line) {
  StatusLine& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  Put(s.open ? "\r\033[K" + line + "\n\r" + s.text : line + "\n");
}

void PrintLastLine(const std::string& line) {
  StatusLine& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.ended = true;
  Put((isatty(STDERR_FILENO) == 1 ? "\n" : "") + line + "\n");
  s.open = false;
}

}  // namespace rerez::tool
