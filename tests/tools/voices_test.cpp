// voices_test.cpp: voices the profile never heard, spoken by espeak-ng and run through calibrate
// and evaluate as a content creator runs them.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <map>
#include <sstream>

#include "tests/support/rerez_test.h"
#include "tests/tools/tool_runner.h"
#include "tools/rerez/pictures/png_writer.h"

namespace rerez::test {
namespace {

namespace fs = std::filesystem;

// Voices of languages, variants and pitches that the default profile's recordings
// (scripts/make-samples.sh) do not use.
const char* const kUnheardVoices = "sk+m3:55 cs+f3:65 el+m6:40 eu+f1:85 tr+m4:60 hu+f4:75";

// sustained A, I, U, E and O (with consonants, M, F and S) of these voices at these speeds, with
// folder/manifest.csv
void MakeVowelSet(const fs::path& folder, const std::string& speeds, const std::string& voices, bool consonants = false) {
  const std::string command = std::string(REREZ_SOURCE_DIR) + "/scripts/make-vowel-set.sh " +
                              (consonants ? "--consonants '" : "'") + folder.string() + "' '" + speeds + "' " + voices +
                              " 2> /dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

// the shares (or, cell 3, the frames) of the CSV that evaluate writes: table -> row -> column -> value
using Shares = std::map<std::string, std::map<std::string, std::map<std::string, double>>>;

Shares ReadShares(const fs::path& csv, size_t cell = 4) {
  Shares shares;
  std::istringstream text(ReadText(csv));
  std::string line;
  std::getline(text, line);
  EXPECT_EQ(line, "table,row,column,frames,share");
  while (std::getline(text, line)) {
    std::vector<std::string> cells;
    std::istringstream row(line);
    for (std::string cell; std::getline(row, cell, ',');) cells.push_back(cell);
    if (cells.size() == 5) shares[cells[0]][cells[1]][cells[2]] = std::stod(cells[cell]);
  }
  return shares;
}

class UnheardVoices : public PerBuildToolTest {
 protected:
  void SetUp() override {
    if (!HasProgram("espeak-ng") || !HasProgram("sox"))
      GTEST_SKIP() << "espeak-ng or sox is not installed (scripts/install-deps.sh installs them)";
    PerBuildToolTest::SetUp();
  }
  ToolResult Evaluate(std::vector<std::string> arguments) const {
    arguments.insert(arguments.begin(), {"evaluate", "--build", host::BuildName(build())});
    return RunTool(arguments, dir_);
  }
};

// Each voice scored against a profile calibrated from the others: the figure for voices never heard.
TEST_P(UnheardVoices, LeftOutVoicesAreRecognisedInFourFifthsOfTheirFramesAndEveryVowelInThreeFifths) {
  MakeVowelSet(dir_ / "vowels", "110", kUnheardVoices);
  const ToolResult r = Evaluate({"vowels/manifest.csv", "--leave-one-voice-out", "--csv", "lovo.csv", "--picture", "lovo.png"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("Voiced frames whose best phoneme is their label"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\nhu+f4-p75 "), std::string::npos) << "one row per voice: " << r.out;
  Shares shares = ReadShares(dir_ / "lovo.csv");
  EXPECT_GE(shares["right"]["all"]["all"], 0.8) << r.out;
  for (const char* vowel : {"A", "I", "U", "E", "O"}) EXPECT_GE(shares["right"]["all"][vowel], 0.6) << vowel << "\n" << r.out;
  // the confusion rows of each label share out all its frames
  for (const char* label : {"A", "I", "U", "E", "O"}) {
    double sum = 0;
    for (const auto& [column, share] : shares["confusion"][label]) sum += share;
    EXPECT_NEAR(sum, 1.0, 1e-5) << label;
  }
  int32_t width = 0, height = 0;
  EXPECT_FALSE(tool::ReadPng((dir_ / "lovo.png").string(), width, height).empty());
  EXPECT_GT(width, 0);
}

// The shipped profile meets a voice it never heard; evaluate standardises it by all its vowels.
TEST_P(UnheardVoices, TheDefaultProfileRecognisesEveryVowelOfAnotherVoice) {
  MakeVowelSet(dir_ / "vowels", "80", "ja+m3:65");
  const ToolResult r = Evaluate({"vowels/manifest.csv", "--csv", "default.csv"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  Shares shares = ReadShares(dir_ / "default.csv");
  for (const char* vowel : {"A", "I", "U", "E", "O"}) EXPECT_GE(shares["right"]["ja+m3-p65"][vowel], 0.8) << vowel << "\n" << r.out;
}

// The consonant classes of the shipped profile take no vowel frames of unheard voices (within a
// frame or two) from the vowels alone: loud frames that look like m are vowels. The consonants
// stay recognised.
TEST_P(UnheardVoices, TheConsonantClassesCostTheVowelsOfUnheardVoicesNothing) {
  MakeVowelSet(dir_ / "vowels", "110", kUnheardVoices);
  MakeVowelSet(dir_ / "consonants", "110", kUnheardVoices, true);
  std::string manifest = "file,phoneme,voice\n";
  for (const char* set : {"vowels", "consonants"}) {
    std::istringstream lines(ReadText(dir_ / set / "manifest.csv"));
    std::string line;
    std::getline(lines, line);
    while (std::getline(lines, line)) manifest += std::string(set) + "/" + line + "\n";
  }
  WriteText(dir_ / "all.csv", manifest);
  // the default profile without its consonant classes is the profile of the vowels alone: their
  // frames stay out of its statistics
  nlohmann::json vowelsOnly = nlohmann::json::parse(ReadText(SampleFile("default_profile.json")));
  nlohmann::json& phonemes = vowelsOnly["phonemes"];
  for (size_t i = phonemes.size(); i-- > 0;)
    if (phonemes[i]["name"] == "M" || phonemes[i]["name"] == "F" || phonemes[i]["name"] == "S") phonemes.erase(i);
  WriteText(dir_ / "vowels.json", vowelsOnly.dump());

  ToolResult r = Evaluate({"vowels/manifest.csv", "-p", "vowels.json", "--csv", "vowels.csv"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  r = Evaluate({"all.csv", "-p", SampleFile("default_profile.json"), "--csv", "all_scored.csv"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  Shares alone = ReadShares(dir_ / "vowels.csv", 3), with = ReadShares(dir_ / "all_scored.csv", 3);
  double rightAlone = 0, rightWith = 0;
  for (const char* vowel : {"A", "I", "U", "E", "O"}) {
    rightAlone += alone["confusion"][vowel][vowel];
    rightWith += with["confusion"][vowel][vowel];
  }
  EXPECT_GT(rightAlone, 1000) << "frames of six voices";
  EXPECT_GE(rightWith, rightAlone - 2) << r.out;
  Shares shares = ReadShares(dir_ / "all_scored.csv");
  for (const char* consonant : {"M", "F", "S"}) EXPECT_GE(shares["right"]["all"][consonant], 0.8) << consonant << "\n" << r.out;
}

REREZ_INSTANTIATE_PER_BUILD(UnheardVoices);

}  // namespace
}  // namespace rerez::test
