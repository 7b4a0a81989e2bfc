// view_page_test.cpp: rerez view's page opened in a real browser (Debian's Chromium, headless).
//
// Chromium loads the page from a file, runs it with a budget of virtual time and prints the DOM
// as the script left it: whether it ran to the end without a script error, whether the score plot
// has ink on its canvas (read back from the canvas by the page), and the mouth's shape after the
// page was opened at a time (#t=SECONDS seeks there, as a user's link to a moment does).
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <regex>

#include "tests/tools/browser.h"
#include "tests/tools/tool_runner.h"

namespace rerez::test {
namespace {

namespace fs = std::filesystem;

// A time inside a run of three frames of one shape (so no frame boundary is near), with the
// shape: the best phoneme of a voiced frame, "rest" for an unvoiced one. Each frame's shape
// holds from its time to the next frame's.
struct Moment {
  double time;
  std::string shape;
};

std::vector<Moment> MomentsToCheck(const nlohmann::json& timeline) {
  const nlohmann::json& frames = timeline["frames"];
  auto shape = [&](size_t k) {
    const nlohmann::json& f = frames[k];
    return f["voiced"].get<bool>() && !f["phoneme"].is_null() ? f["phoneme"].get<std::string>() : std::string("rest");
  };
  std::vector<Moment> moments;
  for (size_t k = 1; k + 1 < frames.size(); ++k) {
    const std::string s = shape(k);
    if (shape(k - 1) != s || shape(k + 1) != s) continue;
    const bool seen = std::any_of(moments.begin(), moments.end(), [&](const Moment& m) { return m.shape == s; });
    if (!seen) moments.push_back({(frames[k]["time"].get<double>() + frames[k + 1]["time"].get<double>()) / 2, s});
  }
  return moments;
}

class ViewPage : public ToolTest {
 protected:
  void SetUp() override {
    ToolTest::SetUp();
    ASSERT_NE(Chromium(), "") << "no chromium on PATH: scripts/install-deps.sh installs it";
  }
};

// A cue of each shape at least 0.1 s long, at its middle: the cue file analyze --cues json writes
// with the same mapping and rules, read as a person's cue list.
std::vector<Moment> CueMoments(const nlohmann::json& cues) {
  std::vector<Moment> moments;
  for (const nlohmann::json& c : cues["mouthCues"]) {
    const double start = c["start"].get<double>(), end = c["end"].get<double>();
    const std::string shape = c["value"].get<std::string>();
    const bool seen = std::any_of(moments.begin(), moments.end(), [&](const Moment& m) { return m.shape == shape; });
    if (!seen && end - start >= 0.1) moments.push_back({(start + end) / 2, shape});
  }
  return moments;
}

// the page opened at each moment: it ran without a script error, drew its score plot, and shows
// the moment's shape
void ExpectShapesAt(const fs::path& dir, const fs::path& page, const std::vector<Moment>& moments) {
  for (const Moment& m : moments) {
    const std::string dom = DumpDom(dir, "file://" + page.string() + "#t=" + std::to_string(m.time));
    EXPECT_EQ(RootAttribute(dom, "data-ready"), "true") << "the script did not run to its end";
    EXPECT_EQ(RootAttribute(dom, "data-script-errors"), "") << "script errors";
    EXPECT_GT(Number(Attribute(dom, "scores", "data-bands")), 50) << "score bands drawn";
    EXPECT_GT(Number(Attribute(dom, "scores", "data-inked-pixels")), 10000) << "ink on the score plot";
    EXPECT_NEAR(Number(RootAttribute(dom, "data-time")), m.time, 1e-3);
    EXPECT_EQ(Attribute(dom, "mouth", "data-shape"), m.shape) << "at " << m.time << " s";
  }
}

class ViewPageCues : public ViewPage, public ::testing::WithParamInterface<const char*> {};

TEST_P(ViewPageCues, LoadsDrawsThePlotAndTheMouthTakesTheCueOfTheTimeItIsSoughtTo) {
  const std::string mapping = GetParam();
  WriteText(Path("line.flac"), ReadText(SampleFile("sample_sentence.flac")));
  ASSERT_EQ(Run({"analyze", "line.flac"}).exitCode, 0);
  ASSERT_EQ(Run({"analyze", "line.flac", "--cues", "json", "--mapping", mapping, "-o", "line.cues.json"}).exitCode, 0);
  const ToolResult r = Run({"view", "line.timeline.json", "--mapping", mapping});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err, "");
  const std::string page = ReadText(Path("line.html"));
  // self-contained: the sound is inside it, and nothing is fetched from elsewhere
  EXPECT_NE(page.find("data:audio/wav;base64,"), std::string::npos);
  EXPECT_EQ(std::regex_search(page, std::regex("(src|href)=\"(https?:)?//")), false);

  const std::vector<Moment> moments = CueMoments(nlohmann::json::parse(ReadText(Path("line.cues.json"))));
  // the sample sentence holds the vowels A, I, U, E, O and the rests between its words
  ASSERT_GE(moments.size(), 5u);
  ExpectShapesAt(dir_, Path("line.html"), moments);
}

INSTANTIATE_TEST_SUITE_P(Mappings, ViewPageCues, ::testing::Values("vowels", "cartoon"));

// Phonemes the default mapping does not know: the page's mouth follows the best phoneme of each
// voiced frame instead, and says so.
TEST_F(ViewPage, ATimelineOfPhonemesNoMappingKnowsShowsItsBestPhonemes) {
  WriteText(Path("line.flac"), ReadText(SampleFile("sample_sentence.flac")));
  ASSERT_EQ(Run({"analyze", "line.flac"}).exitCode, 0);
  nlohmann::json timeline = nlohmann::json::parse(ReadText(Path("line.timeline.json")));
  const std::string x = "x";
  for (nlohmann::json& name : timeline["phonemes"]) name = x + name.get<std::string>();
  for (nlohmann::json& f : timeline["frames"])
    if (!f["phoneme"].is_null()) f["phoneme"] = x + f["phoneme"].get<std::string>();
  WriteText(Path("line.timeline.json"), timeline.dump());
  const ToolResult r = Run({"view", "line.timeline.json"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(ReadText(Path("line.html")).find("knows no 'xA'"), std::string::npos);
  const std::vector<Moment> moments = MomentsToCheck(timeline);
  ASSERT_GE(moments.size(), 5u);
  ExpectShapesAt(dir_, Path("line.html"), moments);
}

TEST_F(ViewPage, WithoutItsSoundFileThePageSaysSoAndStillPlays) {
  WriteText(Path("line.flac"), ReadText(SampleFile("sample_sentence.flac")));
  ASSERT_EQ(Run({"analyze", "line.flac"}).exitCode, 0);
  fs::remove(Path("line.flac"));
  const ToolResult r = Run({"view", "line.timeline.json", "-o", "page.html"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err, "rerez view: 'line.flac': no such file; the page has no sound\n");
  // -q is errors only, and a page without its sound is none
  const ToolResult quiet = Run({"view", "line.timeline.json", "-o", "quiet.html", "-q"});
  EXPECT_EQ(quiet.exitCode, 0) << quiet.err;
  EXPECT_EQ(quiet.err, "");
  const std::string dom = DumpDom(dir_, "file://" + Path("page.html").string());
  EXPECT_EQ(RootAttribute(dom, "data-ready"), "true");
  EXPECT_EQ(RootAttribute(dom, "data-script-errors"), "");
  EXPECT_EQ(Attribute(dom, "sound-note", "hidden"), "") << "the note is shown";
  EXPECT_NE(dom.find("No sound: 'line.flac': no such file"), std::string::npos);
  EXPECT_GT(Number(Attribute(dom, "scores", "data-inked-pixels")), 10000);
}

struct BadTimeline {
  const char* name;
  const char* text;  // written to t.timeline.json
  const char* message;
};

const BadTimeline kBadTimelines[] = {
    {"AProfile", R"({"format": "rerez-profile", "version": 2})",
     "rerez: t.timeline.json:1: field format: expected \"rerez-timeline\": this is not a rerez timeline"},
    {"ANewerVersion", R"({"format": "rerez-timeline", "version": 2})",
     "rerez: t.timeline.json:1: field version: version 2 is not known; this tool reads version 1"},
    {"NotJson", "time,volume,voiced,phoneme\n", "rerez: t.timeline.json:1: "},
    {"FramesOutOfOrder",
     R"({"format": "rerez-timeline", "version": 1, "source": "a.wav", "sampleRate": 16000, "settings": {"frameRate": 60},
"phonemes": ["A"], "frames": [{"time": 0.1, "volume": 0, "voiced": false, "phoneme": null, "scores": [0]},
{"time": 0.05, "volume": 0, "voiced": false, "phoneme": null, "scores": [0]}]})",
     "rerez: t.timeline.json:3: field frames[1].time: frames must follow each other in time"},
    {"AFrameYearsIn",
     R"({"format": "rerez-timeline", "version": 1, "source": "a.wav", "sampleRate": 16000, "settings": {"frameRate": 60},
"phonemes": ["A"], "frames": [{"time": 153067625, "volume": 0, "voiced": true, "phoneme": "A", "scores": [1]}]})",
     "rerez: the timeline runs 1.53068e+08 s: at 24 frames a second its cues would have 3.67362e+09 frames, more than "
     "4194304; give a lower --fps"},
    {"AFramePastEveryCount",
     R"({"format": "rerez-timeline", "version": 1, "source": "a.wav", "sampleRate": 16000, "settings": {"frameRate": 60},
"phonemes": ["A"], "frames": [{"time": 1e300, "volume": 0, "voiced": true, "phoneme": "A", "scores": [1]}]})",
     "rerez: the timeline runs 1e+300 s: at 24 frames a second its cues would have 2.4e+301 frames"},
};

class BadTimelines : public ToolTest, public ::testing::WithParamInterface<BadTimeline> {};

TEST_P(BadTimelines, AreRefusedNamingTheFile) {
  WriteText(Path("t.timeline.json"), GetParam().text);
  const ToolResult r = Run({"view", "t.timeline.json"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err.substr(0, std::string(GetParam().message).size()), GetParam().message) << r.err;
  EXPECT_FALSE(fs::exists(Path("t.html")));
}

INSTANTIATE_TEST_SUITE_P(Cases, BadTimelines, ::testing::ValuesIn(kBadTimelines), CaseName());

TEST_F(BadTimelines, ACsvTimelineIsNamedAsOne) {
  WriteText(Path("t.timeline.csv"), "time,volume,voiced,phoneme\n");
  const ToolResult r = Run({"view", "t.timeline.csv"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err, "rerez: 't.timeline.csv': a CSV timeline; this reads the JSON form (analyze without --csv)\n");
}

}  // namespace
}  // namespace rerez::test
