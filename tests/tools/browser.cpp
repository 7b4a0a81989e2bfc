// browser.cpp: Chromium run through timeout, so a page that never settles fails the test.
#include "tests/tools/browser.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <regex>
#include <vector>

#include "tests/tools/tool_runner.h"

namespace rerez::test {

std::string Chromium() {
  for (const char* name : {"chromium", "chromium-browser"})
    if (HasProgram(name)) return name;
  return "";
}

// the DOM after the page ran, opened at url
std::string DumpDom(const std::filesystem::path& dir, const std::string& url) {
  // Chromium itself crashes now and then on a loaded machine (a signal, not the page's doing: a
  // page cannot crash the browser); such a run is tried again, with a fresh profile, up to three
  // times
  static int runs = 0;
  ToolResult r;
  for (int attempt = 0; attempt < 3; ++attempt) {
    const std::string profile = (dir / ("chromium-profile-" + std::to_string(++runs))).string();
    std::vector<std::string> arguments{"60", Chromium(), "--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                                       "--disable-background-networking", "--disable-component-update", "--disable-sync",
                                       "--mute-audio", "--user-data-dir=" + profile,
                                       "--virtual-time-budget=5000", "--dump-dom", url};
    // Chromium's sandbox refuses to start as root
    if (geteuid() == 0) arguments.insert(arguments.begin() + 2, "--no-sandbox");
    r = RunProgram("timeout", arguments, dir);
    if (r.exitCode <= 128) break;
    std::fprintf(stderr, "chromium ended by signal %d; running it again\n", r.exitCode - 128);
  }
  EXPECT_EQ(r.exitCode, 0) << r.err;
  return r.out;
}

// the value of attribute in the first tag matching pattern, "" when it has none
std::string TagAttribute(const std::string& dom, const std::string& pattern, const std::string& attribute) {
  std::smatch tag;
  if (!std::regex_search(dom, tag, std::regex(pattern))) return "(no tag " + pattern + ")";
  std::smatch value;
  const std::string text = tag.str();
  if (!std::regex_search(text, value, std::regex(" " + attribute + "=\"([^\"]*)\""))) return "";
  return value[1];
}

std::string Attribute(const std::string& dom, const std::string& id, const std::string& attribute) {
  return TagAttribute(dom, "<[a-z]+ [^>]*id=\"" + id + "\"[^>]*>", attribute);
}

std::string RootAttribute(const std::string& dom, const std::string& attribute) {
  return TagAttribute(dom, "<html[^>]*>", attribute);
}

// an attribute's number, 0 when it is missing
double Number(const std::string& text) { return std::strtod(text.c_str(), nullptr); }

}  // namespace rerez::test
