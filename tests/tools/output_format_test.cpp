// output_format_test.cpp: what a command writes follows the output's name as well as its options.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

#include "tests/tools/tool_runner.h"

namespace rerez::test {
namespace {

namespace fs = std::filesystem;

struct FormatCase {
  const char* name;
  std::vector<std::string> arguments;
  int exitCode;
  const char* file;  // what the run writes, "-" for standard output; none for a refusal
  const char* text;  // how that begins, or the refusal's one line on standard error
};

constexpr const char* kTimelineJson = "{\n \"format\": \"rerez-timeline\"";
constexpr const char* kTimelineCsv = "time,volume,voiced,phoneme,score_A,";

// voice.wav is a tenth of a second of tone, takes.csv a manifest of it
const FormatCase kCases[] = {
    // without --csv or --cues the extension chooses, in any case, and the cue options go with its cues
    {"CsvNameGivesTheTimelineAsCsv", {"analyze", "voice.wav", "-o", "v.csv"}, 0, "v.csv", kTimelineCsv},
    {"TsvNameGivesTsvCues", {"analyze", "voice.wav", "-o", "v.TSV"}, 0, "v.TSV", "0.00\t"},
    {"XmlNameGivesXmlCues", {"analyze", "voice.wav", "-o", "v.xml"}, 0, "v.xml", "<?xml"},
    {"DatNameGivesTheSwitchFile", {"analyze", "voice.wav", "-o", "v.dat", "--fps", "30"}, 0, "v.dat", "MohoSwitch1\n1 "},
    {"JsonNameGivesTheTimeline", {"analyze", "voice.wav", "-o", "v.json"}, 0, "v.json", kTimelineJson},
    // an option and a name that agree
    {"CueJsonInAJsonName", {"analyze", "voice.wav", "--cues", "json", "-o", "c.json"}, 0, "c.json", "{\n  \"metadata\""},
    {"BlendWeightsInACsvName", {"analyze", "voice.wav", "--cues", "csv", "-o", "w.csv"}, 0, "w.csv", "time,rest,A,I,U,E,O\n"},
    // a name that says nothing, and standard output, leave it to the options
    {"UnknownExtensionKeepsTheTimeline", {"analyze", "voice.wav", "-o", "v.txt"}, 0, "v.txt", kTimelineJson},
    {"UnknownExtensionKeepsTheOption", {"analyze", "voice.wav", "--cues", "dat", "-o", "v.txt"}, 0, "v.txt", "MohoSwitch1\n"},
    {"StandardOutputKeepsTheTimeline", {"analyze", "voice.wav", "-o", "-"}, 0, "-", kTimelineJson},
    {"StandardOutputKeepsTheOption", {"analyze", "voice.wav", "--csv", "-o", "-"}, 0, "-", kTimelineCsv},
    // an option and a name that contradict each other
    {"CsvInAJsonName", {"analyze", "voice.wav", "--csv", "-o", "x.json"}, 2, "",
     "rerez: --csv writes CSV but -o 'x.json' names a JSON file"},
    {"TsvInAnXmlName", {"analyze", "voice.wav", "--cues", "tsv", "-o", "x.xml"}, 2, "",
     "rerez: --cues tsv writes TSV but -o 'x.xml' names an XML file"},
    {"BlendWeightsInAJsonName", {"analyze", "voice.wav", "--cues", "csv", "-o", "x.json"}, 2, "",
     "rerez: --cues csv writes CSV but -o 'x.json' names a JSON file"},
    {"TimelineInAPictureName", {"analyze", "voice.wav", "-o", "x.png"}, 2, "",
     "rerez: analyze writes JSON but -o 'x.png' names a PNG file"},
    {"TimelineOptionWithCuesByName", {"analyze", "voice.wav", "--mfcc", "-o", "x.tsv"}, 2, "",
     "rerez: --mfcc: is for the timeline, but -o 'x.tsv' names a file of cues"},
    // the commands of one form
    {"TrajectoriesInAJsonName", {"springbone", "scene.json", "-o", "x.json"}, 2, "",
     "rerez: springbone writes CSV but -o 'x.json' names a JSON file"},
    {"ProfileInACsvName", {"calibrate", "--phoneme", "A=voice.wav", "-o", "x.csv"}, 2, "",
     "rerez: calibrate writes JSON but -o 'x.csv' names a CSV file"},
    {"EvaluationInAJsonName", {"evaluate", "takes.csv", "--csv", "x.json"}, 2, "",
     "rerez: --csv writes CSV but 'x.json' names a JSON file"},
    {"PageInAJsonName", {"view", "voice.timeline.json", "-o", "x.json"}, 2, "",
     "rerez: view writes HTML but -o 'x.json' names a JSON file"},
    // .htm names a page as .html does, and .apng a PNG, as --animation writes one
    {"PageInAnHtmName", {"view", "voice.timeline.json", "-o", "p.HTM"}, 0, "p.HTM", "<!DOCTYPE html>"},
    {"TimelineInAnHtmName", {"analyze", "voice.wav", "-o", "x.htm"}, 2, "",
     "rerez: analyze writes JSON but -o 'x.htm' names an HTML file"},
    {"TimelineInAnApngName", {"analyze", "voice.wav", "-o", "x.apng"}, 2, "",
     "rerez: analyze writes JSON but -o 'x.apng' names a PNG file"},
};

class OutputFormats : public ToolTest, public ::testing::WithParamInterface<FormatCase> {};

TEST_P(OutputFormats, FollowTheOutputsName) {
  const FormatCase& c = GetParam();
  std::vector<float> tone;
  for (int i = 0; i < 1600; ++i) tone.push_back(static_cast<float>(0.5 * std::sin(2 * M_PI * 440 * i / 16000)));
  WriteWav(Path("voice.wav"), tone, 16000);
  WriteText(Path("takes.csv"), "file,phoneme,voice\nvoice.wav,A,kenji\n");
  fs::copy_file(SampleFile("two_strands.json"), Path("scene.json"));
  if (std::find(c.arguments.begin(), c.arguments.end(), "voice.timeline.json") != c.arguments.end()) {
    ASSERT_EQ(Run({"analyze", "voice.wav", "-o", "voice.timeline.json"}).exitCode, 0) << "the timeline view reads";
  }
  std::set<fs::path> fixture;
  for (const fs::directory_entry& e : fs::directory_iterator(dir_)) fixture.insert(e.path());

  const ToolResult r = Run(c.arguments);
  ASSERT_EQ(r.exitCode, c.exitCode) << r.err;
  if (c.exitCode != 0) {
    EXPECT_EQ(r.err, std::string(c.text) + "\n");
    for (const fs::directory_entry& e : fs::directory_iterator(dir_))
      EXPECT_TRUE(fixture.count(e.path())) << e.path() << ": a refused run left an output";
    return;
  }
  const std::string written = std::string(c.file) == "-" ? r.out : ReadText(Path(c.file));
  EXPECT_EQ(written.rfind(c.text, 0), 0u) << written.substr(0, 200);
  if (std::string(c.file) != "-") {
    EXPECT_EQ(r.out, "");
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, OutputFormats, ::testing::ValuesIn(kCases), CaseName());

}  // namespace
}  // namespace rerez::test
