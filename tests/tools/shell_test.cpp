// shell_test.cpp: the habits of a command-line program: --version, help, completion words,
// standard input and output, -q and -v, option ranges, several inputs into one directory.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>

#include "rerez/rerez_version.h"
#include "tests/tools/tool_runner.h"

namespace rerez::test {
namespace {

// Splits on newlines without keeping them. A final newline adds no empty entry, so "a\nb\n" gives
// {"a", "b"}, and empty text gives an empty vector.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Compares whole words. A substring search of the output for "-o" would also succeed inside
// "--output", so it could not tell whether the short option was offered by itself.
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
  // The two spellings are compared with each other rather than with a fixed text, so the help can
  // be reworded without touching this test.
  EXPECT_EQ(one.out, Run({"analyze", "--help"}).out) << "help COMMAND is COMMAND --help";
  const ToolResult unknown = Run({"help", "analyse"});
  EXPECT_EQ(unknown.exitCode, 2);
  EXPECT_EQ(unknown.err, "rerez: help: there is no command 'analyse' (rerez help lists them)\n");
}

// The arguments after __complete are the words typed so far, and the reply holds one candidate per
// line. With no words the candidates are commands and global options; once a command is there,
// they are that command's options.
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

// runs a shell command line in the test's directory, REREZ standing for the tool; its exit code
// and standard output, standard error in err
ToolResult RunShell(const std::filesystem::path& directory, std::string line) {
  // Puts the single-quoted tool path wherever REREZ (5 characters) stands. The search starts again
  // from the front each time, so the path must not itself contain REREZ in capitals, or the loop
  // would not end.
  for (size_t at; (at = line.find("REREZ")) != std::string::npos;) line.replace(at, 5, std::string("'") + REREZ_TOOL_PATH + "'");
  // The braces make the two redirections cover the whole line, pipes and && lists included, while
  // a redirection inside the line still wins for its own command. The shell needs the " ; " before
  // the closing brace. The directory stands in single quotes, so its path must not contain one.
  const std::string command = "cd '" + directory.string() + "' && { " + line + " ; } > .shell_out 2> .shell_err";
  ToolResult r;
  const int status = std::system(command.c_str());
  // std::system returns a wait status, not the exit code itself, so the code has to be unpacked;
  // -1 stands for a shell that did not exit normally. For a pipeline the code is that of its last
  // command, which is the tool in "cat sentence.flac | REREZ analyze -".
  r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.out = ReadText(directory / ".shell_out");
  r.err = ReadText(directory / ".shell_err");
  return r;
}

TEST_F(Shell, StandardInputAndOutputStandForFiles) {
  std::filesystem::copy_file(SampleFile("sample_sentence.flac"), Path("sentence.flac"));
  ASSERT_EQ(Run({"analyze", "sentence.flac", "-o", "file.json"}).exitCode, 0);
  const std::string file = ReadText(Path("file.json"));
  // -o - writes the timeline and nothing else to standard output
  const ToolResult toOut = Run({"analyze", "sentence.flac", "-o", "-"});
  EXPECT_EQ(toOut.exitCode, 0) << toOut.err;
  EXPECT_EQ(toOut.out, file);
  // - reads the sound from standard input (a pipe, which cannot seek), and its timeline goes to
  // standard output unless -o names a file
  const ToolResult piped = RunShell(dir_, "cat sentence.flac | REREZ analyze -");
  EXPECT_EQ(piped.exitCode, 0) << piped.err;
  // The two timelines name different sources, "-" against the file, so they are compared from
  // "sampleRate" to the end. If the key were missing, find would give npos and substr would throw,
  // which fails the test too.
  EXPECT_EQ(piped.out.substr(piped.out.find("\"sampleRate\"")), file.substr(file.find("\"sampleRate\"")));
  EXPECT_NE(piped.out.find("\"source\": \"-\""), std::string::npos);
  // Here standard input is the file itself through a redirection, not a pipe, and -o takes the
  // timeline away from standard output, which must then stay empty.
  const ToolResult named = RunShell(dir_, "REREZ analyze - -o piped.json < sentence.flac");
  EXPECT_EQ(named.exitCode, 0) << named.err;
  EXPECT_EQ(named.out, "");
  EXPECT_TRUE(std::filesystem::exists(Path("piped.json")));
  // springbone's trajectories as well; appending to standard output keeps what was there
  std::filesystem::copy_file(SampleFile("two_strands.json"), Path("scene.json"));
  // The inner >> sends the trajectories to t.csv instead of .shell_out, which is why the check
  // reads t.csv.
  const ToolResult trajectories = RunShell(dir_, "echo before > t.csv && REREZ springbone scene.json --steps 2 -o - >> t.csv");
  EXPECT_EQ(trajectories.exitCode, 0) << trajectories.err;
  // rfind with position 0 can match at the start alone, so it tests a prefix: the header must
  // follow "before" directly, with nothing cut off or overwritten.
  EXPECT_EQ(ReadText(Path("t.csv")).rfind("before\nstep,time,model,chain,joint,x,y,z\n", 0), 0u);
}

// A reader that closes standard output early (`| head`) ends the command as it ends other tools:
// quietly, with 0, and without leaving a partial file; outputs written whole before stay.
struct ClosedPipeCase {
  const char* name;
  std::vector<std::string> arguments;
  std::vector<std::string> written;  // files the run leaves besides the fixture's
};

// The arguments name files that the test body prepares: sentence.flac, scene.json, takes.csv,
// profile.json, and the timeline from its analyze run without -o, which ViewPage reads.
const ClosedPipeCase kClosedPipeCases[] = {
    {"LiveJsonLines", {"live", "-i", "sentence.flac"}, {}},
    {"AnalyzeTimeline", {"analyze", "sentence.flac", "-o", "-"}, {}},
    {"AnalyzeStripAfterItsTimeline", {"analyze", "sentence.flac", "-o", "t.json", "--strip", "-"}, {"t.json"}},
    {"CalibrateProfile", {"calibrate", "--manifest", "takes.csv", "-o", "-"}, {}},
    {"EvaluateReport", {"evaluate", "takes.csv", "-p", "profile.json"}, {}},
    {"EvaluateCsv", {"evaluate", "takes.csv", "-p", "profile.json", "--csv", "-"}, {}},
    {"EvaluateReportAfterItsFiles",
     {"evaluate", "takes.csv", "-p", "profile.json", "--csv", "shares.csv", "--picture", "confusion.png"},
     {"shares.csv", "confusion.png"}},
    {"SpringboneTrajectories", {"springbone", "scene.json", "-o", "-"}, {}},
    {"ViewPage", {"view", "sentence.timeline.json", "--sound", "sentence.flac", "-o", "-"}, {}},
    {"Info", {"info"}, {}},
    {"Help", {"--help"}, {}},
};

class ClosedPipes : public ToolTest, public ::testing::WithParamInterface<ClosedPipeCase> {
 protected:
  // Lists the names directly in the test's directory, leaving out those that begin with ".child_"
  // so that they don't count as outputs. A set makes the comparison independent of the order in
  // which the directory is read.
  std::set<std::string> Names() const {
    std::set<std::string> names;
    for (const std::filesystem::directory_entry& e : std::filesystem::directory_iterator(dir_))
      if (e.path().filename().string().rfind(".child_", 0) != 0) names.insert(e.path().filename().string());
    return names;
  }
};

TEST_P(ClosedPipes, EndTheCommandQuietlyWithZero) {
  std::filesystem::copy_file(SampleFile("sample_sentence.flac"), Path("sentence.flac"));
  std::filesystem::copy_file(SampleFile("two_strands.json"), Path("scene.json"));
  WriteText(Path("takes.csv"), "file,phoneme,voice\nsentence.flac,A,a\n");
  // The evaluate cases read this profile, so a failure here stops the test before it could be
  // mistaken for a closed-pipe failure.
  ASSERT_EQ(Run({"calibrate", "--manifest", "takes.csv", "-o", "profile.json"}).exitCode, 0);
  ASSERT_EQ(Run({"analyze", "sentence.flac"}).exitCode, 0);
  // Taken after the fixture is complete and before the run under test. With the case's own files
  // added, the equality at the end fails both for a leftover partial file and for a finished
  // output that is gone.
  std::set<std::string> expected = Names();
  expected.insert(GetParam().written.begin(), GetParam().written.end());
  const ToolResult r = RunToolIntoAClosedPipe(GetParam().arguments, dir_);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(Names(), expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, ClosedPipes, ::testing::ValuesIn(kClosedPipeCases), CaseName());

// The line is shell text placed after the tool's name, so it may carry a redirection such as "<
// a.flac". The message leaves out the "rerez: " prefix and the newline, which the test adds.
struct RefusedCase {
  const char* name;
  const char* line;
  const char* message;
};

class ShellRefusals : public ToolTest, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(ShellRefusals, AreUsageErrorsInOneLine) {
  // The input exists, so the refusal comes from the options; a missing file gives exit code 1, as
  // the quiet test below shows, not 2.
  std::filesystem::copy_file(SampleFile("sample_sentence.flac"), Path("a.flac"));
  const ToolResult r = RunShell(dir_, std::string("REREZ ") + GetParam().line);
  EXPECT_EQ(r.exitCode, 2) << r.err;
  EXPECT_EQ(r.err, std::string("rerez: ") + GetParam().message + "\n");
  EXPECT_EQ(r.out, "");
}

// Naming a.flac twice is enough to count as several inputs, and -q before the command still
// conflicts with -v after it.
INSTANTIATE_TEST_SUITE_P(
    Cases, ShellRefusals,
    ::testing::Values(RefusedCase{"TwoOutputsToStandardOutput", "analyze a.flac -o - --strip -",
                                  "two outputs would go to standard output ('-')"},
                      RefusedCase{"StandardInputTwice", "analyze - - < a.flac", "standard input ('-') can be read only once"},
                      RefusedCase{"SeveralInputsToStandardOutput", "analyze a.flac a.flac -o -",
                                  "-o '-': with several inputs, -o names an existing directory"},
                      RefusedCase{"JobsBelowZero", "analyze a.flac -j -1",
                                  "--jobs: Value -1 not in range 0 to 1024 (see rerez --help)"},
                      RefusedCase{"QuietAndVerbose", "-q analyze a.flac -v", "--quiet excludes --verbose (see rerez --help)"}),
    CaseName());

TEST_F(Shell, QuietSaysOnlyErrorsAndVerboseSaysWhatWasWritten) {
  std::filesystem::copy_file(SampleFile("sample_sentence.flac"), Path("a.flac"));
  const ToolResult verbose = Run({"analyze", "a.flac", "-o", "a.json", "-v"});
  EXPECT_EQ(verbose.exitCode, 0);
  // The messages go to standard error even when verbose, which keeps standard output free for
  // data.
  EXPECT_EQ(verbose.out, "");
  EXPECT_NE(verbose.err.find("rerez: library "), std::string::npos) << verbose.err;
  EXPECT_NE(verbose.err.find("rerez: wrote a.json\n"), std::string::npos) << verbose.err;
  const ToolResult quiet = Run({"-q", "analyze", "missing.flac"});
  EXPECT_EQ(quiet.exitCode, 1);
  EXPECT_EQ(quiet.err, "rerez analyze: 'missing.flac': no such file\n") << "errors still show";
}

// Progress is drawn on a terminal only: script(1) gives the tool one.
TEST_F(Shell, ProgressOnATerminalCountsSecondsOfAudioAndSteps) {
  if (!HasProgram("script")) GTEST_SKIP() << "script(1) is not installed";
  std::filesystem::copy_file(SampleFile("sample_sentence.flac"), Path("a.flac"));
  std::filesystem::copy_file(SampleFile("two_strands.json"), Path("scene.json"));
  // script copies what the tool writes to its terminal, standard error included, to its own
  // standard output, so the progress is found in out. Its -q drops script's own start and end
  // messages, which would spoil the empty comparison below. The arguments sit inside double quotes
  // and must not contain any.
  const auto onTerminal = [&](const std::string& arguments) {
    return RunShell(dir_, "script -qec \"REREZ " + arguments + "\" /dev/null").out;
  };
  const std::string analyze = onTerminal("analyze a.flac -o a.json");
  EXPECT_NE(analyze.find("analyze ["), std::string::npos) << analyze;
  // Equal numbers on both sides of the slash show that the count reached the sentence's full 3.1
  // s, not just that a bar was drawn.
  EXPECT_NE(analyze.find("] 3.1/3.1 s of audio"), std::string::npos) << analyze;
  const std::string springbone = onTerminal("springbone scene.json --steps 40 -o t.csv");
  EXPECT_NE(springbone.find("] 40/40 steps"), std::string::npos) << springbone;
  EXPECT_EQ(onTerminal("-q analyze a.flac -o b.json"), "") << "--quiet draws none";
}

}  // namespace
}  // namespace rerez::test
