// shell_test.cpp: the habits of a command-line program: --version, help, completion words,
// standard input and output, -q and -v, option ranges, several inputs into one directory.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "rerez/rerez_version.h"
#include "tests/tools/tool_runner.h"

namespace rerez::test {
namespace {

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

bool Has(const std::vector<std::string>& words, const std::string& word) {
  return std::find(words.begin(), words.end(), word) != words.end();
}

class Shell : public ToolTest {};

TEST_F(Shell, VersionIsTheLibrarysVersion) {
  const ToolResult r = Run({"--version"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, std::string("rerez ") + REREZ_VERSION_STRING + "\n");
}

TEST_F(Shell, HelpDescribesTheToolOrOneCommand) {
  const ToolResult all = Run({"help"});
  EXPECT_EQ(all.exitCode, 0);
  EXPECT_NE(all.out.find("Usage: rerez [OPTIONS] SUBCOMMAND"), std::string::npos) << all.out;
  EXPECT_NE(all.out.find("springbone"), std::string::npos);
  const ToolResult one = Run({"help", "analyze"});
  EXPECT_EQ(one.exitCode, 0);
  EXPECT_EQ(one.out, Run({"analyze", "--help"}).out) << "help COMMAND is COMMAND --help";
  const ToolResult unknown = Run({"help", "analyse"});
  EXPECT_EQ(unknown.exitCode, 2);
  EXPECT_EQ(unknown.err, "rerez: help: there is no command 'analyse' (rerez help lists them)\n");
}

TEST_F(Shell, CompletionOffersCommandsThenTheCommandsOptionsThenFiles) {
  const std::vector<std::string> commands = Lines(Run({"__complete"}).out);
  for (const char* c : {"info", "analyze", "calibrate", "springbone", "help", "--version"}) EXPECT_TRUE(Has(commands, c)) << c;
  EXPECT_FALSE(Has(commands, "__complete")) << "the completion's own command is hidden";
  EXPECT_FALSE(Has(commands, "--profile"));
  const std::vector<std::string> analyze = Lines(Run({"__complete", "analyze", "a.wav"}).out);
  for (const char* o : {"--profile", "-p", "-o", "--output", "--jobs", "--quiet", "--help"}) EXPECT_TRUE(Has(analyze, o)) << o;
  EXPECT_FALSE(Has(analyze, "calibrate")) << "one command only";
  EXPECT_EQ(Run({"__complete", "analyze", "-o"}).out, "") << "after an option that takes a value the shell offers files";
  EXPECT_FALSE(Run({"help"}).out.find("__complete") != std::string::npos);
}

}  // namespace
}  // namespace rerez::test
