// pictures_test.cpp: the pictures as a person reads them: the legend's names, the axes' ranges,
// the size, and the words each picture keeps about itself (PNG Title and Description, SVG title
// and desc).
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cmath>
#include <map>
#include <sstream>

#include "tests/tools/browser.h"
#include "tests/tools/tool_runner.h"
#include "tools/rerez/pictures/png_chunks.h"
#include "tools/rerez/pictures/png_writer.h"

namespace rerez::test {
namespace {

namespace fs = std::filesystem;

// the picture's description as its "key: value" lines
std::map<std::string, std::string> Description(const fs::path& path) {
  const std::string bytes = ReadText(path);
  std::string text;
  if (path.extension() == ".svg") {
    const size_t open = bytes.find("<desc>"), close = bytes.find("</desc>");
    if (open == std::string::npos || close == std::string::npos) return {};
    text = bytes.substr(open + 6, close - open - 6);
  } else {
    const std::vector<std::string> texts = tool::PngTexts(tool::SplitPng(bytes, path.string()), "Description");
    if (texts.size() != 1) return {};
    text = texts[0];
  }
  std::map<std::string, std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    const size_t colon = line.find(": ");
    if (colon != std::string::npos) lines[line.substr(0, colon)] = line.substr(colon + 2);
  }
  return lines;
}

// "LO to HI m" or "LO to HI s" as two numbers
std::pair<double, double> Range(const std::string& text) {
  std::istringstream in(text);
  double lo = NAN, hi = NAN;
  std::string to;
  in >> lo >> to >> hi;
  return {lo, hi};
}

// the size of a PNG, or of an SVG by its viewBox
std::pair<int32_t, int32_t> Size(const fs::path& path) {
  if (path.extension() == ".svg") {
    const std::string bytes = ReadText(path);
    const size_t at = bytes.find("viewBox=\"0 0 ");
    if (at == std::string::npos) return {0, 0};
    std::istringstream in(bytes.substr(at + 13));
    int32_t w = 0, h = 0;
    in >> w >> h;
    return {w, h};
  }
  int32_t w = 0, h = 0;
  tool::ReadPng(path.string(), w, h);
  return {w, h};
}

class SpringPicture : public ToolTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(SpringPicture, NamesTheChainsCollidersAndMomentsOverAxesThatHoldTheStrands) {
  const std::string picture = std::string("hair.") + GetParam();
  const ToolResult r = Run({"springbone", SampleFile("two_strands.json"), "-o", "t.csv", "--picture", picture});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const auto d = Description(Path(picture));
  EXPECT_EQ(d.at("chains"), "left, right");
  EXPECT_EQ(d.at("colliders"), "skull");
  // 120 steps of 1/60 s, five moments
  EXPECT_EQ(d.at("moments"), "0.00 s, 0.50 s, 1.00 s, 1.50 s, 2.00 s");
  // the strands hang from 1.56 m down by 0.28 m and swing along z by the head's 0.2 m; the skull
  // of radius 0.1 sits at 1.5 m
  const auto [zLo, zHi] = Range(d.at("z axis"));
  const auto [yLo, yHi] = Range(d.at("y axis"));
  EXPECT_LT(zLo, -0.3);
  EXPECT_GT(zHi, 0.3);
  EXPECT_LT(zHi - zLo, 1.0);
  EXPECT_LT(yLo, 1.28);
  EXPECT_GT(yHi, 1.6);
  EXPECT_LT(yHi - yLo, 1.0);
  EXPECT_EQ(d.at("left out"), "0");
  const auto [w, h] = Size(Path(picture));
  EXPECT_GE(w, 600);
  EXPECT_GE(h, 400);
}

INSTANTIATE_TEST_SUITE_P(Formats, SpringPicture, ::testing::Values("png", "svg"));

// Many moments widen the picture to hold their legend row (an entry is a swatch and a time such
// as "0.00 s", over 62 points), and a run of fewer frames than moments draws each frame once.
TEST_F(SpringPicture, HoldsTheLegendOfEveryMomentAndDrawsEachFrameOnce) {
  ToolResult r = Run({"springbone", SampleFile("two_strands.json"), "-o", "t.csv", "--picture", "many.png", "--moments", "20"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::string moments = Description(Path("many.png")).at("moments");
  EXPECT_EQ(std::count(moments.begin(), moments.end(), ','), 19) << moments;
  EXPECT_GE(Size(Path("many.png")).first, 20 * 62);
  r = Run({"springbone", SampleFile("two_strands.json"), "-o", "t.csv", "--picture", "few.png", "--moments", "10", "--steps", "2"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(Description(Path("few.png")).at("moments"), "0.00 s, 0.02 s, 0.03 s");
}

// A joint 1e10 m up and a plane 1e10 m below: their pixel bounds once overflowed int32 and the
// strands vanished into a picture 16 points wide. Far positions stay out of the view, which keeps
// the strands at their scale, and the picture says how many it left out.
class FarPositions : public ToolTest {};

TEST_F(FarPositions, StayOutOfTheViewAndAreCounted) {
  std::string scene = ReadText(SampleFile("two_strands.json"));
  const std::string transforms = "\"transforms\": [\n";
  scene.insert(scene.find(transforms) + transforms.size(),
               R"({"name": "far", "parent": null, "position": [0, 1e10, 0]},
                  {"name": "farTip", "parent": "far", "position": [0, -1e4, 0]},)");
  const std::string colliders = "\"colliders\": [\n";
  scene.insert(scene.find(colliders) + colliders.size(),
               R"({"name": "floor", "transform": "root", "shape": "plane", "offset": [0, -1e10, 0], "normal": [0, 1, 0]},)");
  const std::string chains = "\"chains\": [\n";
  scene.insert(scene.find(chains) + chains.size(), R"({"name": "far", "transforms": ["far", "farTip"]},)");
  WriteText(Path("far.json"), scene);

  const ToolResult r = Run({"springbone", "far.json", "--steps", "10", "--picture", "far.png"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const auto d = Description(Path("far.png"));
  EXPECT_EQ(d.at("chains"), "far, left, right");
  EXPECT_EQ(d.at("colliders"), "floor, skull");
  EXPECT_NE(d.at("left out"), "0");
  const auto [yLo, yHi] = Range(d.at("y axis"));
  EXPECT_GT(yLo, 1.0);
  EXPECT_LT(yHi, 2.0);
  const auto [w, h] = Size(Path("far.png"));
  EXPECT_GE(w, 400);
  EXPECT_GE(h, 400);
}

// The sample sentence (3.1 s) in one row and a minute of tone bursts in rows of 10 s; the legend
// names the profile's phonemes, the time axis spans the sound, the labels name phonemes heard.
class TimelinePlot : public ToolTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(TimelinePlot, NamesEveryPhonemeOverATimeAxisOfTheWholeLine) {
  const std::string plot = std::string("plot.") + GetParam();
  const ToolResult r = Run({"analyze", SampleFile("sample_sentence.flac"), "-o", "s.json", "--plot", plot});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const auto d = Description(Path(plot));
  EXPECT_EQ(d.at("phonemes"), "A, I, U, E, O, M, F, S");
  const auto [lo, hi] = Range(d.at("time axis"));
  EXPECT_EQ(lo, 0);
  EXPECT_NEAR(hi, 3.1, 0.05);
  EXPECT_EQ(d.at("rows").substr(0, 5), "1 of ");
  for (const char* vowel : {"A", "I", "U", "O"})
    EXPECT_NE((", " + d.at("labels") + ",").find(std::string(", ") + vowel + ","), std::string::npos) << vowel;
  const auto [w, h] = Size(Path(plot));
  EXPECT_GE(w, 1000);
  EXPECT_GE(h, 300);
}

INSTANTIATE_TEST_SUITE_P(Formats, TimelinePlot, ::testing::Values("png", "svg"));

// With --cues the plot labels the cues over the best phonemes: the cue file's shapes, in order.
class CuePlot : public ToolTest {};

TEST_F(CuePlot, LabelsTheCuesOfTheCueFile) {
  const ToolResult r = Run({"analyze", SampleFile("sample_sentence.flac"), "--cues", "json", "-o", "cues.json", "--plot", "p.png"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const nlohmann::json cues = nlohmann::json::parse(ReadText(Path("cues.json")));
  std::string expected;
  for (const nlohmann::json& c : cues["mouthCues"]) {
    if (!expected.empty()) expected += ", ";
    expected += c["value"].get<std::string>();
  }
  EXPECT_EQ(Description(Path("p.png")).at("cues"), expected);
  EXPECT_NE(expected.find("rest, "), std::string::npos);
}

class LongPlot : public ToolTest {};

TEST_F(LongPlot, AMinuteIsPlottedInRowsOfTenSeconds) {
  // 61 s: half a second of a 300 Hz tone, then half a second of silence, over and over
  constexpr int kRate = 16000;
  std::vector<float> samples(61 * kRate);
  for (size_t i = 0; i < samples.size(); ++i)
    samples[i] = (i / (kRate / 2)) % 2 == 0 ? 0.5f * static_cast<float>(std::sin(2 * M_PI * 300 * i / kRate)) : 0.0f;
  WriteWav(Path("scene.wav"), samples, kRate);
  const ToolResult r = Run({"analyze", "scene.wav", "--plot", "scene.png"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const auto d = Description(Path("scene.png"));
  EXPECT_EQ(d.at("rows"), "7 of 10.000 s");
  EXPECT_EQ(Range(d.at("time axis")).second, 70);
  const auto [w, h] = Size(Path("scene.png"));
  EXPECT_LT(w, 1400) << "as wide as a short line's";
  EXPECT_GE(h, 7 * 250);
}

// The run as an animated PNG: one frame per output frame, each shown for the output time step,
// frames that change as the strands swing, and a file Chromium decodes.
class SpringAnimation : public ToolTest {};

TEST_F(SpringAnimation, PlaysEveryOutputFrameAtTheRunsFrameRate) {
  const ToolResult r = Run({"springbone", SampleFile("two_strands.json"), "-o", "t.csv", "--steps", "30", "--fps", "30",
                            "--animation", "swing.png"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::vector<tool::PngChunk> chunks = tool::SplitPng(ReadText(Path("swing.png")), "swing.png");
  auto word = [](const std::string& d, size_t at, int bytes) {
    uint32_t v = 0;
    for (int k = 0; k < bytes; ++k) v = v << 8 | static_cast<unsigned char>(d[at + static_cast<size_t>(k)]);
    return v;
  };
  ASSERT_EQ(chunks[0].type, "IHDR");
  const uint32_t width = word(chunks[0].data, 0, 4), height = word(chunks[0].data, 4, 4);
  EXPECT_GE(width, 400u);
  EXPECT_GE(height, 300u);
  std::vector<std::string> frames;  // each frame's compressed image data
  for (const tool::PngChunk& c : chunks) {
    if (c.type == "acTL") {
      EXPECT_EQ(word(c.data, 0, 4), 31u) << "the rest pose and 30 frames";
    }
    if (c.type == "fcTL") {
      EXPECT_EQ(word(c.data, 4, 4), width);
      EXPECT_EQ(word(c.data, 20, 2), 1u) << "1/30 s a frame";
      EXPECT_EQ(word(c.data, 22, 2), 30u);
      frames.emplace_back();
    }
    if (c.type == "IDAT") frames.back() += c.data;
    if (c.type == "fdAT") frames.back() += c.data.substr(4);
  }
  ASSERT_EQ(frames.size(), 31u);
  EXPECT_NE(frames.front(), frames.back()) << "the strands swing";
  const auto d = Description(Path("swing.png"));
  EXPECT_EQ(d.at("chains"), "left, right");
  EXPECT_EQ(d.at("frames"), "31 of 0.0333333 s");

  WriteText(Path("show.html"), R"(<img id="swing" src="swing.png" onload="this.dataset.width = this.naturalWidth">)");
  EXPECT_EQ(Attribute(DumpDom(dir_, "file://" + Path("show.html").string()), "swing", "data-width"), std::to_string(width));
}

}  // namespace
}  // namespace rerez::test
