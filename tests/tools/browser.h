// browser.h: pages opened in Debian's Chromium, headless, and the DOM they leave.
#pragma once

#include <filesystem>
#include <string>

namespace rerez::test {

// "chromium" or "chromium-browser" as found on PATH, "" when neither is
std::string Chromium();

// The DOM as the page's scripts left it, opened at url with a budget of virtual time, a fresh
// profile in dir and nothing fetched from the network; a failure to run is a test failure.
std::string DumpDom(const std::filesystem::path& dir, const std::string& url);

// the value of attribute in the first tag matching the regular expression pattern, "" when the tag
// has none
std::string TagAttribute(const std::string& dom, const std::string& pattern, const std::string& attribute);
// ... in the tag of that id, in the html tag
std::string Attribute(const std::string& dom, const std::string& id, const std::string& attribute);
std::string RootAttribute(const std::string& dom, const std::string& attribute);
// an attribute's number, 0 when it is missing
double Number(const std::string& text);

}  // namespace rerez::test
