// cues_test.cpp: mouth cues: the cue rules on frame tracks, shape mappings, dialog hints, and every
// cue format read back by a parser of its own.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <set>
#include <sstream>

#include "tests/tools/tool_runner.h"
#include "tools/rerez/common/text_cells.h"
#include "tools/rerez/cues/cue_builder.h"
#include "tools/rerez/cues/cue_writers.h"

namespace rerez::test {
namespace {

namespace fs = std::filesystem;

// ---- the cue rules on frame tracks ---------------------------------------------------------------

// A frame track, one character per frame at 24 frames per second (the grid's rate, so a character
// is a grid frame): '.' unvoiced, 'A' 'I' 'U' 'E' 'O' voiced with that phoneme alone, 'a' 'i'... a
// close call (0.55 for the letter, 0.45 for A, or I when the letter is a), '?' voiced with no
// phoneme scoring, 'm' unvoiced but scoring the closed-lips class M (a quiet m).
tool::Timeline Track(const std::string& frames) {
  tool::Timeline t;
  t.source = "track";
  t.settings.frameRate = 24;
  t.phonemes = {"A", "I", "U", "E", "O", "M"};
  // A letter's position in this string doubles as its index into phonemes and scores, so the order
  // must stay that of t.phonemes; M sits outside it at the fixed index 5.
  const std::string names = "AIUEO";
  for (size_t i = 0; i < frames.size(); ++i) {
    tool::TimelineFrame f;
    // The time marks the end of a frame: the first one covers 0 to 1/24 s and carries 1/24.
    // CueGrid's overlap shares depend on this.
    f.time = static_cast<double>(i + 1) / 24;
    f.scores.assign(6, 0.0f);
    const char c = frames[i];
    f.voiced = c != '.' && c != 'm';
    f.volume = f.voiced ? 0.5f : 0.01f;
    // A lower-case letter is folded to its capital before the lookup. '.' and '?' match neither
    // search, so their scores stay zero and the phoneme keeps its default.
    const size_t upper = names.find(c), lower = names.find(static_cast<char>(c - 'a' + 'A'));
    if (c == 'm') {
      f.scores[5] = 1;
      f.phoneme = 5;
    } else if (upper != std::string::npos) {
      f.scores[upper] = 1;
      f.phoneme = static_cast<int32_t>(upper);
    } else if (c >= 'a' && c <= 'z' && lower != std::string::npos) {
      // The lead over the runner-up is 0.55 - 0.45 = 0.1, which is below the 0.2 hysteresis of the
      // rule table, so a close call alone does not change the shape there.
      f.scores[lower] = 0.55f;
      // The runner-up is A (index 0), except for 'a' itself, which would otherwise overwrite its
      // own score, so that one uses I (index 1).
      f.scores[lower == 0 ? 1 : 0] = 0.45f;
      f.phoneme = static_cast<int32_t>(lower);
    }
    t.frames.push_back(f);
  }
  return t;
}

// the cues frame by frame, '_' for rest (the vowels mapping's shapes are the phoneme names)
std::string Frames(const tool::CueTrack& track) {
  std::string frames;
  for (const tool::MouthCue& c : track.cues) {
    const std::string& name = track.ShapeName(c);
    // Cue times are fractions such as 4/24 held in binary, so a length times fps can land just
    // under a whole number. Rounding keeps that frame, where a plain cast would drop it.
    const int64_t length = std::llround((c.end - c.start) * track.fps);
    frames += std::string(static_cast<size_t>(length), name == "rest" ? '_' : name[0]);
  }
  return frames;
}

// One row of the rule table. Rows are filled by position, so a row that sets only a later option
// has to repeat the earlier defaults: the bridge case writes 2, 0.2, 3 to change the last value
// alone.
struct RuleCase {
  const char* name;
  const char* track;
  const char* cues;  // the shape of each frame
  int minFrames = 2;
  double hysteresis = 0.2;
  int bridgeFrames = 5;
};

const RuleCase kRuleCases[] = {
    {"SilenceAtTheEndsRests", "...AAAAAA...", "___AAAAAA___"},
    {"OneFrameFlickerIsHeld", "..AAAAIAAAA..", "__AAAAAAAAA__"},
    {"TwoFramesOfAnotherShapeShow", "..AAAAIIAAAA..", "__AAAAIIAAAA__"},
    {"AShortPauseIsBridged", "..AAAA...IIII..", "__AAAAAAIIIII__"},
    {"APauseOfTheBridgeLengthRests", "..AAAA.....IIII..", "__AAAA_____IIII__"},
    {"BridgeLengthIsAnOption", "..AAAA...IIII..", "__AAAA___IIII__", 2, 0.2, 3},
    {"ASmallLeadDoesNotChangeTheShape", "..AAAAiiiiAAAA..", "__AAAAAAAAAAAA__"},
    {"WithoutHysteresisASmallLeadDoes", "..AAAAiiiiAAAA..", "__AAAAAIIAAAAA__", 2, 0.0},
    {"ARunBelowTheMinimumJoinsANeighbour", "....AAAAAIIIUUUUU....", "____AAAAAUUUUUUUU____", 4},
    {"ABlipBetweenPausesIsRest", "......A......", "_____________"},
    {"NothingVoicedIsAllRest", "......", "______"},
    {"VoicedWithoutAPhonemeIsRest", "..????..", "________"},
    {"ShorterThanTheMinimumIsOneCue", "AA", "AA", 4},
    // the vowels mapping shows closed lips as rest; a quiet m counts though it is not voiced
    {"AQuietClosedLipsConsonantInAGapShows", "..AAAAmmmAAAA..", "__AAAA___AAAA__"},
};

// The fixture has the same name as the options struct, so the struct has to be written
// tool::CueRules in here.
class CueRules : public ::testing::TestWithParam<RuleCase> {};

TEST_P(CueRules, GiveTheCuesOfTheTable) {
  const RuleCase& c = GetParam();
  tool::CueRules rules;
  // The table counts in frames and the rules take seconds; 24 is the rate Track uses, so 2 frames
  // become 0.0833 s.
  rules.minCue = c.minFrames / 24.0;
  rules.hysteresis = c.hysteresis;
  rules.bridge = c.bridgeFrames / 24.0;
  const tool::CueTrack track = tool::BuildCueTrack(Track(c.track), tool::BuiltInMapping("vowels"), rules);
  EXPECT_EQ(Frames(track), c.cues) << c.track;
  // This has to stop the test, as front() on an empty vector is undefined.
  ASSERT_FALSE(track.cues.empty());
  EXPECT_EQ(track.cues.front().start, 0.0);
  for (size_t i = 1; i < track.cues.size(); ++i) {
    // Exact equality is intended: the end of one cue and the start of the next must be the same
    // value, not just close. A rounding difference would count as a gap or an overlap.
    EXPECT_EQ(track.cues[i].start, track.cues[i - 1].end) << "cues follow each other without a gap";
    EXPECT_NE(track.cues[i].shape, track.cues[i - 1].shape) << "neighbours hold different shapes";
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, CueRules, ::testing::ValuesIn(kRuleCases), CaseName());

TEST(CueGrid, AnalysisFramesAreSharedOutByOverlap) {
  // six frames at 60 per second onto a 24 per second grid: the first grid frame holds 2.5 of them
  tool::Timeline t = Track("AAIIII");
  // Track stamps its frames at 24 per second, so both the rate and every time have to be rewritten
  // for 60.
  t.settings.frameRate = 60;
  for (size_t i = 0; i < t.frames.size(); ++i) t.frames[i].time = static_cast<double>(i + 1) / 60;
  t.frames[1].voiced = false;
  // The list maps each phoneme index to itself, so evidence[0] is A and evidence[1] is I.
  const std::vector<tool::GridFrame> grid = tool::CueGrid(t, {0, 1, 2, 3, 4, 5}, 6, 24, 0);
  // 0.1 s times 24 is 2.4 grid frames, and the part frame at the end still gets an entry, hence 3.
  ASSERT_EQ(grid.size(), 3u);  // 0.1 s on a grid of 1/24 s
  // The first grid frame spans source frames 0 and 1 and half of frame 2. Frame 1 is unvoiced,
  // which leaves 1 + 0.5 voiced out of 2.5.
  EXPECT_NEAR(grid[0].voiced, 1.5 / 2.5, 1e-9);
  // The divisor is the full overlap of 2.5, not the voiced 1.5, so the two evidence values and the
  // silence add up to one: 0.4 + 0.2 + 0.4.
  EXPECT_NEAR(grid[0].evidence[0], 1 / 2.5, 1e-9) << "the unvoiced frame brings no evidence";
  EXPECT_NEAR(grid[0].evidence[1], 0.5 / 2.5, 1e-9);
  EXPECT_NEAR(grid[0].silence, 1 / 2.5, 1e-9);
  EXPECT_NEAR(grid[1].evidence[1], 1.0, 1e-9);
  // This grid frame would span source frames 5 to 7.5 but only frame 5 exists. The share is taken
  // of the 1 frame that is there; dividing by 2.5 would give 0.4 and fade the end of the track.
  EXPECT_NEAR(grid[2].voiced, 1.0, 1e-9) << "the last grid frame is shared by what covers it";
}

// ---- shape mappings ------------------------------------------------------------------------------

class ShapeMappings : public ToolTest {};

TEST_F(ShapeMappings, CartoonShapesCoverTheVowelsAndTheConsonantClasses) {
  const tool::ShapeMapping m = tool::BuiltInMapping("cartoon");
  EXPECT_EQ(m.shapes, (std::vector<std::string>{"X", "A", "B", "C", "D", "E", "F", "G", "H"}));
  EXPECT_EQ(m.shapes[static_cast<size_t>(m.rest)], "X");
  const std::vector<int32_t> shapes = tool::ShapesOfPhonemes(m, {"A", "I", "U", "E", "O", "M", "F", "S"});
  std::string names;
  for (int32_t s : shapes) names += m.shapes[static_cast<size_t>(s)];
  EXPECT_EQ(names, "DBFCEAGB");
  EXPECT_EQ(m.shapes[static_cast<size_t>(m.ClosedLips())], "A");
  // The vowels mapping has no closed-lips shape of its own and answers with its rest shape, which
  // is why a quiet m shows as '_' in the rule table.
  EXPECT_EQ(tool::BuiltInMapping("vowels").ClosedLips(), tool::BuiltInMapping("vowels").rest);
}

TEST_F(ShapeMappings, AFileMapsPhonemesToTheRigsShapes) {
  WriteText(Path("rig.json"), R"({"format": "rerez-shape-mapping", "version": 1,
    "shapes": ["neutral", "open", "round"], "rest": "neutral",
    "phonemes": {"A": "open", "I": "open", "U": "round", "E": "open", "O": "round", "M": "neutral"}})");
  const tool::ShapeMapping m = tool::MappingFromOption(Path("rig.json").string());
  // The result follows the order of the phonemes asked for, not of the file: O is "round" at index
  // 2, then A is "open" at index 1.
  EXPECT_EQ(tool::ShapesOfPhonemes(m, {"O", "A"}), (std::vector<int32_t>{2, 1}));
  EXPECT_EQ(m.ClosedLips(), 0);
  // A profile phoneme that the mapping lacks is an error naming both the mapping and the phoneme,
  // rather than a silent rest.
  EXPECT_EQ(ErrorOf([&] { tool::ShapesOfPhonemes(m, {"A", "LOW"}); }),
            "mapping '" + Path("rig.json").string() + "': the profile's phoneme 'LOW' is not mapped to a shape");
}

TEST_F(ShapeMappings, AMistakeInAFileIsNamedWithItsLine) {
  const std::pair<const char*, const char*> cases[] = {
      {R"({"format": "rerez-shape-mapping", "version": 1, "shapes": ["a"], "rest": "a",
  "phonemes": {"A": "b"}})",
       "m.json:2: field phonemes.A: unknown shape 'b': not one of \"shapes\""},
      {R"({"format": "rerez-shape-mapping", "version": 1, "shapes": ["a", "a"], "rest": "a", "phonemes": {}})",
       "m.json:1: field shapes[1]: shape 'a' appears twice"},
      {R"({"format": "rerez-shape-mapping", "version": 1, "shapes": ["a b"], "rest": "a b", "phonemes": {}})",
       "m.json:1: field shapes[0]: a shape name is printable ASCII without spaces, so that every cue format holds it"},
      {R"({"format": "rerez-profile", "version": 1})", "m.json:1: field format: expected \"rerez-shape-mapping\": this is not a rerez shape mapping"},
  };
  for (const auto& [text, message] : cases) {
    WriteText(Path("m.json"), text);
    // The reported name is the full path, so the six characters of "m.json" are skipped and the
    // path is put in front of the remaining ":2: field ...". Another file name would need another
    // offset.
    EXPECT_EQ(ErrorOf([&] { tool::ReadShapeMapping(Path("m.json").string()); }), Path("m.json").string() + (message + 6)) << text;
  }
}

// ---- dialog hints --------------------------------------------------------------------------------

TEST(DialogText, PhrasesUnitsAndClosedLips) {
  struct Case {
    const char* text;
    std::vector<double> units;                   // per phrase
    std::vector<std::vector<double>> closedLips;  // per phrase
  };
  // Latin text counts one unit per letter without spaces, and a closure sits at the middle of its
  // letter: in "comehome" the m at index 2 gives 2.5 and the one at index 6 gives 6.5. Kana count
  // one unit per mora, and the closing consonant sits a quarter into it: み at index 4 gives 4.25.
  // In さんま the ん at index 1 closes at 1.5 and ま adds no second closure. Punctuation splits
  // phrases, and empty text has none.
  const Case cases[] = {
      {"Bob, come  home!", {3, 8}, {{0.5, 2.5}, {2.5, 6.5}}},
      {"a lamb... the phone", {5, 8}, {{3.5}, {}}},  // "mb" closes once, "ph" is no p
      {"こんにちは、あおいうみをみる", {5, 8}, {{}, {4.25, 6.25}}},
      {"さんまとしゃべる", {7}, {{1.5, 5.25}}},  // ん closes before ま; しゃ is one mora
      {"", {}, {}},
  };
  for (const Case& c : cases) {
    const tool::DialogHints h = tool::ParseDialog(c.text, "line.txt");
    // The loop indexes the expected vectors by phrase, so a differing count must end the test
    // first.
    ASSERT_EQ(h.phrases.size(), c.units.size()) << c.text;
    for (size_t j = 0; j < h.phrases.size(); ++j) {
      // Exact comparison works because halves and quarters have exact binary values.
      EXPECT_EQ(h.phrases[j].units, c.units[j]) << c.text << " phrase " << j;
      EXPECT_EQ(h.phrases[j].closedLips, c.closedLips[j]) << c.text << " phrase " << j;
    }
  }
  // The byte E9 opens a three-byte UTF-8 sequence, and the text ends before its continuation
  // bytes.
  EXPECT_EQ(ErrorOf([] { tool::ParseDialog("caf\xE9", "line.txt"); }), "'line.txt': the text is not valid UTF-8");
}

TEST(DialogText, APauseInTheTextRestsOverAShortGapAndClosedLipsArePinned) {
  // "ma, ma": two phrases over two bursts of speech with a gap the bridge would hold
  const tool::Timeline t = Track("..AAAAAA...AAAAAA..");
  tool::CueRules rules;
  const tool::ShapeMapping cartoon = tool::BuiltInMapping("cartoon");
  // The three cues are rest, one open shape across the 3-frame gap, and rest.
  EXPECT_EQ(tool::BuildCueTrack(t, cartoon, rules).cues.size(), 3u) << "without the text the gap is bridged";
  const tool::DialogHints hints = tool::ParseDialog("ma, ma", "line.txt");
  // The frames score nothing but A, so both closed-lips cues in this track can come only from the
  // text.
  const tool::CueTrack track = tool::BuildCueTrack(t, cartoon, rules, &hints);
  std::string shapes;
  for (const tool::MouthCue& c : track.cues) shapes += track.ShapeName(c) + " ";
  EXPECT_EQ(shapes, "X A D X A D X ") << "each phrase opens with closed lips, and the pause rests";
}

// ---- cue formats, each read back by a parser of its own ------------------------------------------

// a track with a name to escape: a soundFile past ASCII and with markup characters
tool::CueTrack FixtureTrack() {
  tool::CueTrack t;
  t.source = "voix <1> & \xC3\xA9t\xC3\xA9.wav";
  t.fps = 24;
  // The duration is deliberately off the frame grid: 0.49 s is 11.76 frames, while the last cue
  // runs to the end of frame 12 at 0.50. Tests can thus tell the sound's length from the end of
  // the cues.
  t.duration = 0.49;
  t.minCue = 2 / 24.0;
  t.shapes = {"X", "A", "B"};
  t.rest = 0;
  // The last cue is not rest, so a closing rest line in a format has to be added by its writer.
  t.cues = {{0, 4 / 24.0, 0}, {4 / 24.0, 6 / 24.0, 1}, {6 / 24.0, 12 / 24.0, 2}};
  return t;
}

// Takes a callable that accepts a cue track and a stream, so the cue writers can be passed in
// directly and their output compared as text.
template <class Write>
std::string Written(Write write) {
  std::ostringstream out;
  write(FixtureTrack(), out);
  return out.str();
}

// Splits lines into cells. Two separators in a row give an empty cell, but one at the end of a
// line leaves no trace, and neither does a missing final line break.
std::vector<std::vector<std::string>> Split(const std::string& text, char separator) {
  std::vector<std::vector<std::string>> rows;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    std::vector<std::string> cells;
    std::istringstream row(line);
    for (std::string cell; std::getline(row, cell, separator);) cells.push_back(cell);
    rows.push_back(cells);
  }
  return rows;
}

TEST(CueFormats, TsvHasOneLinePerCueStartAndAFinalRest) {
  const std::string text = Written(tool::WriteCuesTsv);
  // Starts are rounded to two decimals, so 4/24 = 0.1667 reads 0.17. The last row is the end of
  // the last cue with the rest shape.
  EXPECT_EQ(Split(text, '\t'), (std::vector<std::vector<std::string>>{{"0.00", "X"}, {"0.17", "A"}, {"0.25", "B"}, {"0.50", "X"}}));
}

TEST(CueFormats, DatCountsFramesFromOne) {
  const std::string text = Written(tool::WriteCuesDat);
  const auto rows = Split(text, ' ');
  ASSERT_EQ(rows.size(), 5u) << text;
  EXPECT_EQ(rows[0], std::vector<std::string>{"MohoSwitch1"});
  EXPECT_EQ(rows[1], (std::vector<std::string>{"1", "X"}));
  // The frame number is start times fps plus one: 4/24 s is frame 4 counted from zero, so 5 here.
  // The closing rest follows the 12 frames as 13.
  EXPECT_EQ(rows[2], (std::vector<std::string>{"5", "A"}));
  EXPECT_EQ(rows[3], (std::vector<std::string>{"7", "B"}));
  EXPECT_EQ(rows[4], (std::vector<std::string>{"13", "X"}));
}

TEST(CueFormats, CsvBlendWeightsCrossfadeAtEachCueBoundaryAndSumToOne) {
  const auto rows = Split(Written(tool::WriteBlendWeightsCsv), ',');
  ASSERT_EQ(rows.size(), 1u + 12u);  // the header and one row per frame of the half second
  EXPECT_EQ(rows[0], (std::vector<std::string>{"time", "X", "A", "B"}));
  // Weights for frames 0 to 7. The blend takes the first frame of the new cue: A starts at frame 4
  // with 0.5 each and is full at frame 5, and B does the same at 6 and 7. The first cue has
  // nothing to fade from and starts at 1.
  const std::vector<std::vector<double>> expected = {
      {1, 0, 0}, {1, 0, 0}, {1, 0, 0}, {1, 0, 0}, {0.5, 0.5, 0}, {0, 1, 0}, {0, 0.5, 0.5}, {0, 0, 1}};
  for (size_t k = 1; k < rows.size(); ++k) {
    EXPECT_EQ(rows[k][0], tool::FixedText(static_cast<double>(k - 1) / 24, 4));
    double sum = 0;
    for (size_t s = 1; s < rows[k].size(); ++s) {
      const double w = std::stod(rows[k][s]);
      sum += w;
      // Frames 8 to 11 repeat the last expected row, as B holds to the end.
      const std::vector<double>& row = expected[std::min(k - 1, expected.size() - 1)];
      EXPECT_EQ(w, row[s - 1]) << "frame " << k - 1 << " shape " << rows[0][s];
    }
    // The weights are 0, 0.5 or 1, all exact in binary, so the sum needs no tolerance.
    EXPECT_EQ(sum, 1.0);
  }
}

// Python's json and xml.etree read the files back; each prints "start end value" per cue.
class CueFormatsInPython : public ToolTest {
 protected:
  void SetUp() override {
    // The skip returns before the base SetUp runs, and gtest then leaves out the test body.
    // CueCommand inherits it.
    if (!HasProgram("python3")) GTEST_SKIP() << "python3 is not installed (scripts/install-deps.sh installs it)";
    ToolTest::SetUp();
  }
  // Runs the script inside the test's directory, so the file is given by its name there. Names are
  // wrapped in single quotes for the shell and must not contain one. Error output goes to the same
  // file as the results, so a failing script shows its traceback in the message.
  std::string Python(const std::string& script, const std::string& file) {
    WriteText(Path("read.py"), script);
    const std::string command = "cd '" + dir_.string() + "' && python3 read.py '" + file + "' > read.out 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << ReadText(Path("read.out"));
    return ReadText(Path("read.out"));
  }
};

// The sound name must come back unescaped, and the 0.49 duration must stay apart from the last
// cue's end at 0.50.
constexpr const char* kExpectedCues =
    "voix <1> & \xC3\xA9t\xC3\xA9.wav 0.49\n"
    "0.00 0.17 X\n0.17 0.25 A\n0.25 0.50 B\n";

TEST_F(CueFormatsInPython, JsonIsAsciiAndReadsBack) {
  const std::string text = Written(tool::WriteCuesJson);
  // Plain char may be signed, in which case bytes from 0x80 up are negative and would pass the
  // comparison without the cast.
  for (char c : text) EXPECT_TRUE(static_cast<unsigned char>(c) < 0x80) << text;
  WriteText(Path("cues.json"), text);
  EXPECT_EQ(Python(R"(import json, sys
d = json.load(open(sys.argv[1], encoding="ascii"))
print(d["metadata"]["soundFile"], "%.2f" % d["metadata"]["duration"])
for c in d["mouthCues"]:
    print("%.2f %.2f %s" % (c["start"], c["end"], c["value"]))
)",
                   "cues.json"),
            kExpectedCues);
  // The script formats the numbers itself and would hide extra digits, so the two decimals are
  // checked in the raw text.
  EXPECT_NE(text.find("\"start\": 0.17, \"end\": 0.25"), std::string::npos) << "two decimals: " << text;
}

TEST_F(CueFormatsInPython, XmlIsAsciiAndReadsBack) {
  const std::string text = Written(tool::WriteCuesXml);
  for (char c : text) EXPECT_TRUE(static_cast<unsigned char>(c) < 0x80) << text;
  WriteText(Path("cues.xml"), text);
  // Duration, start and end are printed as the strings found in the file, so this comparison
  // checks their two decimals as well as the structure.
  EXPECT_EQ(Python(R"(import sys, xml.etree.ElementTree as E
root = E.parse(sys.argv[1]).getroot()
print(root.find("metadata/soundFile").text, root.find("metadata/duration").text)
for c in root.find("mouthCues"):
    print(c.get("start"), c.get("end"), c.text)
)",
                   "cues.xml"),
            kExpectedCues);
}

// ---- the tool ------------------------------------------------------------------------------------

class CueCommand : public CueFormatsInPython {};

TEST_F(CueCommand, TheSampleSentenceGivesNoCueShorterThanTheMinimumInAnyFormat) {
  fs::copy_file(SampleFile("sample_sentence.flac"), Path("sentence.flac"));
  for (const char* minCue : {"0.083", "0.15"}) {
    ToolResult r = Run({"analyze", "sentence.flac", "--cues", "json", "--mapping", "cartoon", "--min-cue", minCue});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const nlohmann::json cues = nlohmann::json::parse(ReadText(Path("sentence.cues.json")));
    // The lower bound on the count is kept to the short minimum, since 0.15 s merges more cues.
    if (std::string(minCue) == "0.083") {
      EXPECT_GE(cues["mouthCues"].size(), 10u) << "a sentence of a dozen syllables";
    }
    std::set<std::string> shapes;
    for (const nlohmann::json& c : cues["mouthCues"]) {
      // seconds have two decimals: each end may move by 0.005
      EXPECT_GE(c["end"].get<double>() - c["start"].get<double>(), std::stod(minCue) - 0.01 - 1e-9) << c.dump();
      shapes.insert(c["value"].get<std::string>());
    }
    EXPECT_EQ(cues["mouthCues"].back()["value"], "X");
    EXPECT_GE(shapes.size(), 4u) << "the sentence shows most vowels, and rest";
  }
  for (const char* format : {"tsv", "xml", "dat", "csv"}) {
    const ToolResult r = Run({"analyze", "sentence.flac", "--cues", format, "--fps", "30"});
    EXPECT_EQ(r.exitCode, 0) << format << ": " << r.err;
  }
  // The prefix is 12 characters for the header line and 7 for the first cue. With no --mapping the
  // shapes are rest and the vowel names.
  EXPECT_EQ(ReadText(Path("sentence.cues.dat")).substr(0, 19), "MohoSwitch1\n1 rest\n");
  // The csv format goes to a .weights.csv name instead of .cues.csv. The prefix ends inside the
  // first time value.
  EXPECT_EQ(ReadText(Path("sentence.weights.csv")).substr(0, 22), "time,rest,A,I,U,E,O\n0.");
  EXPECT_FALSE(fs::exists(Path("sentence.timeline.json"))) << "--cues writes the cues instead of the timeline";
}

TEST_F(CueCommand, ClosedLipsComeFromTheSoundOrFromTheText) {
  fs::copy_file(SampleFile("sample_sentence.flac"), Path("sentence.flac"));
  // the default profile without its consonant classes: only the text can tell the closed lips
  nlohmann::json vowels = nlohmann::json::parse(ReadText(SampleFile("default_profile.json")));
  // This must be a reference: the erase below has to change the document that is dumped to
  // vowels.json.
  nlohmann::json& phonemes = vowels["phonemes"];
  // The erase cuts from index 5 on, which leaves exactly the vowels only while M is the first
  // entry after them.
  ASSERT_EQ(phonemes[5]["name"], "M") << "the vowels come first";
  phonemes.erase(phonemes.begin() + 5, phonemes.end());
  WriteText(Path("vowels.json"), vowels.dump());
  WriteText(Path("plain.txt"), "konnichiwa aoi uiorru\n");  // no pause mark, no m, b or p
  WriteText(Path("line.txt"), "こんにちは、あおいうみをみる\n");
  // Every call writes the same cues.tsv, so the text is returned and compared rather than the
  // file.
  auto cues = [&](const std::string& profile, const std::string& dialog) {
    std::vector<std::string> arguments{"analyze", "sentence.flac", "-p", profile, "--cues", "tsv", "--mapping", "cartoon", "-o", "cues.tsv"};
    if (!dialog.empty()) arguments.insert(arguments.end(), {"--dialog", dialog});
    const ToolResult r = Run(arguments);
    // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in a
    // lambda that returns one.
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return ReadText(Path("cues.tsv"));
  };
  // the starts of the closed-lips cues
  auto closedLips = [](const std::string& tsv) {
    std::vector<double> starts;
    std::istringstream lines(tsv);
    // In the cartoon mapping A is the closed-lips shape, not the vowel. The length test keeps
    // size() - 2 from wrapping on short lines, and stod reads the leading time and stops at the
    // tab.
    for (std::string line; std::getline(lines, line);)
      if (line.size() > 2 && line.substr(line.size() - 2) == "\tA") starts.push_back(std::stod(line));
    return starts;
  };
  // the m of "umi" and "miru" close the lips at about 1.8 s and 2.1 s
  auto closesAt = [](const std::vector<double>& starts, double seconds) {
    return std::any_of(starts.begin(), starts.end(), [&](double s) { return std::abs(s - seconds) <= 0.1; });
  };
  // The baseline for the texts: this profile has no M class, so the sound alone yields no closed
  // lips.
  const std::string none = cues("vowels.json", "");
  EXPECT_TRUE(closedLips(none).empty()) << none;
  EXPECT_EQ(cues("vowels.json", "plain.txt"), none) << "a text without pauses or closed lips changes nothing";
  // The ん of こんにちは stands before に and closes nothing, so only the two み count. Just the number is
  // checked here; the times are checked below.
  EXPECT_EQ(closedLips(cues("vowels.json", "line.txt")).size(), 2u) << "the two m of the text";
  // with the consonant classes the sound shows both m itself, and the text keeps them
  for (const char* dialog : {"", "line.txt"}) {
    const std::string sound = cues(SampleFile("default_profile.json"), dialog);
    EXPECT_TRUE(closesAt(closedLips(sound), 1.8)) << sound;
    EXPECT_TRUE(closesAt(closedLips(sound), 2.1)) << sound;
  }
}

}  // namespace
}  // namespace rerez::test
