// interrupts_test.cpp: a run stopped by a signal, or refused, leaves nothing of its own behind.
#include <gtest/gtest.h>

#include <csignal>
#include <set>

#include "tests/tools/tool_runner.h"

namespace rerez::test {
namespace {

namespace fs = std::filesystem;

std::set<std::string> Names(const fs::path& directory) {
  std::set<std::string> names;
  for (const fs::directory_entry& e : fs::directory_iterator(directory)) names.insert(e.path().filename().string());
  return names;
}

// whether a temporary output of the running tool exists yet
bool HasPartialFile(const fs::path& directory) {
  for (const std::string& name : Names(directory))
    if (name.find(".partial-") != std::string::npos) return true;
  return false;
}

struct SignalCase {
  const char* name;
  int signal;
  int exitCode;
};

class Interrupts : public ToolTest, public ::testing::WithParamInterface<SignalCase> {};

TEST_P(Interrupts, RemoveTheUnfinishedOutputAndKeepTheEarlierOne) {
  const SignalCase& c = GetParam();
  fs::copy_file(SampleFile("two_strands.json"), Path("scene.json"));
  WriteText(Path("scene.trajectories.csv"), "an earlier run's output\n");
  // a million steps take far longer than the wait for the temporary file
  const ToolResult r = RunToolAndSignal({"springbone", "scene.json", "--steps", "1000000"}, dir_, c.signal,
                                        [&] { return HasPartialFile(dir_); });
  EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
  EXPECT_NE(r.err.find("interrupted"), std::string::npos) << r.err;
  EXPECT_EQ(Names(dir_), (std::set<std::string>{"scene.json", "scene.trajectories.csv"}));
  EXPECT_EQ(ReadText(Path("scene.trajectories.csv")), "an earlier run's output\n");
}

INSTANTIATE_TEST_SUITE_P(Signals, Interrupts,
                         ::testing::Values(SignalCase{"Sigint", SIGINT, 130}, SignalCase{"Sigterm", SIGTERM, 143},
                                           SignalCase{"Sighup", SIGHUP, 129}),
                         CaseName());

class RefusedRuns : public ToolTest {};

TEST_F(RefusedRuns, MakeNoOutputDirectory) {
  WriteWav(Path("a.wav"), std::vector<float>(1600, 0.25f), 16000);
  WriteWav(Path("b.wav"), std::vector<float>(1600, 0.25f), 16000);
  // several inputs write into a directory that exists; a file name for -o is refused, not made one
  for (const char* output : {"new/timelines", "one.json"}) {
    const ToolResult r = Run({"analyze", "a.wav", "b.wav", "-o", output});
    EXPECT_EQ(r.exitCode, 2) << r.err;
    EXPECT_EQ(r.err, std::string("rerez: -o '") + output + "': with several inputs, -o names an existing directory\n");
  }
  EXPECT_FALSE(fs::exists(Path("new")));
  EXPECT_FALSE(fs::exists(Path("one.json")));
}

TEST_F(RefusedRuns, WriteErrorsSayWhy) {
  fs::copy_file(SampleFile("two_strands.json"), Path("scene.json"));
  const ToolResult r = Run({"springbone", "scene.json", "-o", "/dev/full"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err, "rerez: '/dev/full': cannot write the file: No space left on device\n");
  // a picture and an animation reach the full device through a link with a picture's name
  fs::create_symlink("/dev/full", Path("full.png"));
  for (const char* option : {"--picture", "--animation"}) {
    const ToolResult p = Run({"springbone", "scene.json", "--steps", "2", "-o", "t.csv", option, "full.png"});
    EXPECT_EQ(p.exitCode, 1) << option;
    EXPECT_EQ(p.err, "rerez: 'full.png': cannot write the file: No space left on device\n") << option;
  }
}

}  // namespace
}  // namespace rerez::test
