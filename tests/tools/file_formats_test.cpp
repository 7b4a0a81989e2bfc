// file_formats_test.cpp: scene files, profiles, timelines, pictures and output paths.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sndfile.h>

#include <charconv>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <sstream>

#include "tests/ref/calibration_reference.h"
#include "tests/tools/tool_runner.h"
#include "tools/rerez/common/json_float_text.h"
#include "tools/rerez/common/located_json.h"
#include "tools/rerez/common/output_paths.h"
#include "tools/rerez/common/tool_error.h"
#include "tools/rerez/cues/timeline_writer.h"
#include "tools/rerez/lipsync/calibration.h"
#include "tools/rerez/lipsync/profile_file.h"
#include "tools/rerez/pictures/png_writer.h"
#include "tools/rerez/sound/audio_input.h"
#include "tools/rerez/sound/json_lines_writer.h"
#include "tools/rerez/springbone/scene_file.h"
#include "tools/rerez/springbone/spring_run.h"
#include "tools/rerez/springbone/trajectories_writer.h"

namespace rerez::test {
namespace {

// ---- scenes --------------------------------------------------------------------------------------

// a small valid scene; the error cases each spoil one line of it
const char* const kScene = R"({
  "models": [{
    "name": "m",
    "transforms": [
      {"name": "head", "position": [0, 1.5, 0]},
      {"name": "a", "parent": "head", "position": [0, -0.1, 0]},
      {"name": "b", "parent": "a", "position": [0, -0.1, 0]}
    ],
    "colliders": [{"name": "skull", "transform": "head", "shape": "sphere", "radius": 0.1}],
    "chains": [{"name": "strand", "transforms": ["head", "a", "b"], "colliders": ["skull"],
                "joint": {"stiffness": 1, "drag": 0.4}, "joints": [{}, {"drag": 0.9}]}]
  }],
  "motion": [{"model": "m", "transform": "head", "amplitude": [0, 0, 0.1], "period": 1}]
})";

// Changes the first match alone, so a case's text must first occur at the place it means to spoil.
// "[0, -0.1, 0]}" occurs in transforms a and b of kScene, and the edit lands on a. If the text is
// not found, the test is marked failed but goes on with the text unchanged; without that check, a
// later edit of kScene could leave a case testing the valid scene.
std::string Replace(std::string text, const std::string& from, const std::string& to) {
  const size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

TEST(SceneFile, ReadsModelsChainsCollidersAndMotion) {
  const tool::SceneDescription scene = tool::ParseScene(kScene, "scene.json");
  ASSERT_EQ(scene.models.size(), 1u);
  const tool::SceneModel& m = scene.models[0];
  ASSERT_EQ(m.transforms.size(), 3u);
  // Names in the file become indexes in file order: head is 0, a is 1, b is 2, so b's parent "a"
  // reads as 1. The chain's lists of transforms and colliders are resolved in the same way.
  EXPECT_EQ(m.transforms[2].parent, 1);
  EXPECT_FLOAT_EQ(m.transforms[0].position.y, 1.5f);
  ASSERT_EQ(m.chains.size(), 1u);
  EXPECT_EQ(m.chains[0].transforms, (std::vector<int32_t>{0, 1, 2}));
  EXPECT_EQ(m.chains[0].colliders, (std::vector<int32_t>{0}));
  // A chain of three transforms has two joints, one fewer than its transforms, and the "joints"
  // array needs one entry for each of the two.
  ASSERT_EQ(m.chains[0].joints.size(), 2u);
  // each joint's own fields over the chain's
  EXPECT_FLOAT_EQ(m.chains[0].joints[0].dragForce, 0.4f);
  EXPECT_FLOAT_EQ(m.chains[0].joints[1].dragForce, 0.9f);
  // The second joint's entry names drag alone, so its stiffness of 1 still comes from the chain's
  // "joint" block.
  EXPECT_FLOAT_EQ(m.chains[0].joints[1].stiffnessForce, 1.0f);
  EXPECT_FLOAT_EQ(m.chains[0].joints[1].gravityDir.y, -1.0f);  // the default direction
  EXPECT_EQ(m.colliders[0].shape, REREZ_COLLIDER_SPHERE);
  ASSERT_EQ(scene.motions.size(), 1u);
  EXPECT_FLOAT_EQ(scene.motions[0].amplitude.z, 0.1f);
}

TEST(SceneFile, AByteOrderMarkIsNoError) {
  EXPECT_EQ(tool::ParseScene(std::string("\xEF\xBB\xBF") + kScene, "scene.json").models.size(), 1u);
}

TEST(SceneFile, TheSampleSceneHasTwoStrandsAndASphere) {
  const tool::SceneDescription scene = tool::ReadScene(SampleFile("two_strands.json"));
  ASSERT_EQ(scene.models.size(), 1u);
  EXPECT_EQ(scene.models[0].chains.size(), 2u);
  ASSERT_EQ(scene.models[0].colliders.size(), 1u);
  EXPECT_EQ(scene.models[0].colliders[0].shape, REREZ_COLLIDER_SPHERE);
}

// a valid file with one piece of text replaced (or two), and the error that must name file, line
// and field
struct ErrorCase {
  const char* name;
  // Must occur in the valid text, and its first occurrence must be the one to spoil.
  const char* from;
  const char* to;
  // Compared with the whole error text, so a change of wording, line number or field path in the
  // reader shows up here.
  const char* message;
  // Null when one edit is enough. Otherwise the second edit is made on the result of the first.
  const char* from2 = nullptr;
  const char* to2 = nullptr;
};

// kScene's last transform, and a root with a child of its own to put beside it
const char* const kBesideB = "{\"name\": \"b\", \"parent\": \"a\", \"position\": [0, -0.1, 0]}";
// Keeps b in place, so the strand chain still resolves, and adds x with its child y for a second
// chain to use. It is all one line of text, so the lines after it keep their numbers.
const char* const kOtherRoot =
    "{\"name\": \"b\", \"parent\": \"a\", \"position\": [0, -0.1, 0]}, {\"name\": \"x\", \"position\": [1, 0, 0]}, "
    "{\"name\": \"y\", \"parent\": \"x\", \"position\": [0, -0.1, 0]}";

// No replacement holds a line break, so the reported lines are those of kScene: 5 to 7 for the
// transforms, 9 for the collider, 10 and 11 for the chain, 13 for the motion. The numeric cases
// rely on the limits of float. Around 1e10 neighbouring floats are 1024 apart, so a bone offset of
// -0.1 vanishes and both ends fall on one place. A scale of 1e30 times an offset of -1e10 gives
// 1e40 in size, above the largest float of about 3.4e38.
const ErrorCase kSceneErrors[] = {
    {"Syntax", "\"period\": 1}", "\"period\": 1,}", "scene.json:13: expected a field name in quotes"},
    {"MissingField", "\"name\": \"strand\", ", "", "scene.json:10: field models[0].chains[0]: missing field 'name'"},
    {"UnknownField", "\"drag\": 0.4", "\"drga\": 0.4", "scene.json:11: field models[0].chains[0].joint.drga: unknown field"},
    {"WrongType", "\"position\": [0, 1.5, 0]", "\"position\": \"up\"",
     "scene.json:5: field models[0].transforms[0].position: expected an array, found a string"},
    {"ShortVector", "[0, -0.1, 0]}", "[0, -0.1]}", "scene.json:6: field models[0].transforms[1].position: expected [x, y, z]"},
    {"ParentBelow", "\"parent\": \"head\"", "\"parent\": \"b\"",
     "scene.json:6: field models[0].transforms[1].parent: no transform defined above named 'b' in this model"},
    {"ChainNotAChild", "[\"head\", \"a\", \"b\"]", "[\"head\", \"b\", \"a\"]",
     "scene.json:10: field models[0].chains[0].transforms[1]: chain 'strand': 'b' is not a child of 'head'"},
    {"JointsMiscounted", "[{}, {\"drag\": 0.9}]", "[{}]", "scene.json:11: field models[0].chains[0].joints: expected one entry per joint: 2, found 1"},
    {"UnknownShape", "\"sphere\"", "\"cube\"",
     "scene.json:9: field models[0].colliders[0].shape: unknown shape 'cube'; expected one of sphere, capsule, plane, sphereInside, "
     "capsuleInside"},
    {"DragAboveOne", "\"drag\": 0.4", "\"drag\": 1.5", "scene.json:11: field models[0].chains[0].joint.drag: must be from 0 to 1"},
    {"UnknownCollider", "[\"skull\"]", "[\"jaw\"]",
     "scene.json:10: field models[0].chains[0].colliders[0]: no collider named 'jaw' in this model"},
    {"NoRadius", ", \"radius\": 0.1}", "}", "scene.json:9: field models[0].colliders[0]: missing field 'radius'"},
    {"MotionOfNothing", "\"transform\": \"head\", \"amplitude\"", "\"transform\": \"neck\", \"amplitude\"",
     "scene.json:13: field motion[0].transform: no transform named 'neck' in model 'm'"},
    {"MotionOfNoModel", "{\"model\": \"m\"", "{\"model\": \"n\"",
     "scene.json:13: field motion[0].model: no model named 'n' in this scene"},
    {"TwoTransformsOfOneName", "{\"name\": \"b\", \"parent\": \"a\"", "{\"name\": \"a\", \"parent\": \"a\"",
     "scene.json:7: field models[0].transforms[2].name: a transform named 'a' is already defined"},
    {"StrayByte", "\"period\": 1}", "\"period\": \xFF}", "scene.json:13: unexpected byte 0xFF"},
    // what the update job cannot simulate: its result would not be finite from the first step
    {"ZeroLengthBone", "\"parent\": \"a\", \"position\": [0, -0.1, 0]", "\"parent\": \"a\", \"position\": [0, 0, 0]",
     "scene.json:10: field models[0].chains[0].transforms[2]: chain 'strand': 'b' sits at the origin of its parent 'a': a "
     "bone of no length has no direction"},
    {"BoneScaledToNothing", "\"parent\": \"head\", \"position\": [0, -0.1, 0]",
     "\"parent\": \"head\", \"position\": [0, -0.1, 0], \"scale\": [0, 0, 0]",
     "scene.json:10: field models[0].chains[0].transforms[2]: chain 'strand': 'b' and its parent 'a' are at the same "
     "place in the world (in single precision; or a scale of 0 on the way): a bone of no length has no direction"},
    {"BoneShorterThanFloatsResolveFarAway", "[0, 1.5, 0]", "[0, 1e10, 0]",
     "scene.json:10: field models[0].chains[0].transforms[1]: chain 'strand': 'a' and its parent 'head' are at the same "
     "place in the world (in single precision; or a scale of 0 on the way): a bone of no length has no direction"},
    {"CentreScaledToNothing", "[0, 1.5, 0]}", "[0, 1.5, 0], \"scale\": [0, 1, 1]}",
     "scene.json:10: field models[0].chains[0].center: chain 'strand': the centre 'head' has a scale of 0 on an axis in "
     "the world (or one beyond single precision): the tails cannot be kept in its space",
     "\"colliders\": [\"skull\"],", "\"colliders\": [\"skull\"], \"center\": \"head\","},
    {"PlaneScaledAlongItsNormal", "[0, 1.5, 0]}", "[0, 1.5, 0], \"scale\": [0, 1, 1]}",
     "scene.json:9: field models[0].colliders[0].transform: 'head' has a scale of 0 along the plane's normal: the plane "
     "has no direction",
     "\"shape\": \"sphere\", \"radius\": 0.1", "\"shape\": \"plane\", \"normal\": [1, 0, 0]"},
    {"PlaceBeyondSinglePrecision", "[0, 1.5, 0]}", "[0, 1.5, 0], \"scale\": [1e30, 1e30, 1e30]}",
     "scene.json:10: field models[0].chains[0].transforms[1]: chain 'strand': the places of 'a' and its parent 'head' in "
     "the world are beyond single precision",
     "\"position\": [0, -0.1, 0]}", "\"position\": [0, -1e10, 0]}"},
    // two chains moving one joint race each other in the update job
    {"TwoChainsShareAJoint", "\"joints\": [{}, {\"drag\": 0.9}]}]", "\"joints\": [{}, {\"drag\": 0.9}]}, {\"name\": \"again\", \"transforms\": [\"a\", \"b\"]}]",
     "scene.json:11: field models[0].chains[1].transforms[0]: chain 'again': 'a' is already a joint of chain 'strand'; two "
     "chains cannot move one transform"},
    // chains run side by side in the update job: none may read a transform that another moves
    {"ChainHangsFromAnothersJoint", "\"joints\": [{}, {\"drag\": 0.9}]}]",
     "\"joints\": [{}, {\"drag\": 0.9}]}, {\"name\": \"side\", \"transforms\": [\"s\", \"t\"]}]",
     "scene.json:11: field models[0].chains[1].transforms[0]: chain 'side': its root 's' hangs from 'a', a joint of chain "
     "'strand': chains are stepped side by side, so none may read what another moves",
     kBesideB, "{\"name\": \"b\", \"parent\": \"a\", \"position\": [0, -0.1, 0]}, {\"name\": \"s\", \"parent\": \"a\", \"position\": [0.1, 0, 0]}, {\"name\": \"t\", \"parent\": \"s\", \"position\": [0.1, 0, 0]}"},
    {"ColliderOnAnothersJoint", "\"joints\": [{}, {\"drag\": 0.9}]}]",
     "\"joints\": [{}, {\"drag\": 0.9}]}, {\"name\": \"side\", \"transforms\": [\"x\", \"y\"], \"colliders\": [\"skull\"]}]",
     "scene.json:11: field models[0].chains[1].colliders[0]: chain 'side': its collider is on 'head', a joint of chain 'strand': "
     "chains are stepped side by side, so none may read what another moves",
     kBesideB, kOtherRoot},
    {"CentreOnAnothersJoint", "\"joints\": [{}, {\"drag\": 0.9}]}]",
     "\"joints\": [{}, {\"drag\": 0.9}]}, {\"name\": \"side\", \"transforms\": [\"x\", \"y\"], \"center\": \"a\"}]",
     "scene.json:11: field models[0].chains[1].center: chain 'side': its centre 'a' is a joint of chain 'strand': chains "
     "are stepped side by side, so none may read what another moves",
     kBesideB,
     kOtherRoot},
    {"ColliderListedTwice", "[\"skull\"]", "[\"skull\", \"skull\"]",
     "scene.json:10: field models[0].chains[0].colliders[1]: chain 'strand': the collider 'skull' is listed twice"},
};

class SceneErrors : public ::testing::TestWithParam<ErrorCase> {};

// Runs once for each entry of kSceneErrors: spoil the valid scene, parse it, and compare the
// error. "scene.json" is just the name the message shows, as the text is parsed from memory.
TEST_P(SceneErrors, NameTheLineAndTheField) {
  const ErrorCase& c = GetParam();
  std::string text = Replace(kScene, c.from, c.to);
  // The search runs over the text as already edited, so the first replacement must not put an
  // earlier match of the second in its way.
  if (c.from2 != nullptr) text = Replace(text, c.from2, c.to2);
  EXPECT_EQ(ErrorOf([&] { tool::ParseScene(text, "scene.json"); }), c.message);
}

TEST(SceneFile, UnicodeOtherThanUtf8IsNamed) {
  // UTF-16LE with its byte order mark, as some editors save
  std::string utf16 = "\xFF\xFE";
  // kScene is plain ASCII, so each character followed by a zero byte is its UTF-16LE form. The
  // one-character string matters: *c + '\0' would be an integer sum and the zero byte would be
  // lost.
  for (const char* c = kScene; *c != 0; ++c) utf16 += std::string(1, *c) + '\0';
  EXPECT_EQ(ErrorOf([&] { tool::ParseScene(utf16, "scene.json"); }), "scene.json:1: the file is UTF-16 or UTF-32; it must be UTF-8");
}

TEST(SceneFile, TinyRotationsAreNormalisedNotCalledZero) {
  // Squaring 1e-30 gives 1e-60, which is 0 in single precision, so a length worked out in float
  // would make this rotation look like zero. Its direction is still well defined: two equal parts
  // normalise to the square root of 0.5, about 0.7071, each.
  const std::string text = Replace(kScene, "{\"name\": \"head\", \"position\": [0, 1.5, 0]}",
                                   "{\"name\": \"head\", \"position\": [0, 1.5, 0], \"rotation\": [0, 0, 1e-30, 1e-30]}");
  const quaternion q = tool::ParseScene(text, "scene.json").models[0].transforms[0].rotation;
  EXPECT_FLOAT_EQ(q.z, static_cast<float>(std::sqrt(0.5)));
  EXPECT_FLOAT_EQ(q.w, static_cast<float>(std::sqrt(0.5)));
  // With the last two parts set to 0 as well, all four are 0. No direction is left to normalise,
  // and this is the case that must be refused.
  EXPECT_EQ(ErrorOf([&] { tool::ParseScene(Replace(text, "1e-30, 1e-30", "0, 0"), "scene.json"); }),
            "scene.json:5: field models[0].transforms[0].rotation: a rotation must not be zero");
}

// Makes one test of every table entry, so a new case needs no more than a new row.
INSTANTIATE_TEST_SUITE_P(Cases, SceneErrors, ::testing::ValuesIn(kSceneErrors), CaseName());

// The text is a zero-terminated C string, so a case cannot hold a zero byte.
struct Utf8Case {
  const char* name;
  const char* text;
  bool valid;
};

// The valid rows cover sequences of one to four bytes. Each of the others breaks one rule of
// UTF-8: a lead byte with nothing after it, a character written in more bytes than it needs, a
// code point kept for UTF-16 surrogates, one above U+10FFFF, and a sequence that ends too early. A
// check that looks at nothing but lead and continuation bytes would let several of them through.
const Utf8Case kUtf8Cases[] = {
    {"Ascii", "plain", true},
    {"TwoThreeAndFourBytes", "\xC3\xA9\xE3\x81\x82\xF0\x9F\x98\x80", true},
    {"Latin1Byte", "caf\xE9", false},
    {"Overlong", "\xC0\xAF", false},
    {"Surrogate", "\xED\xA0\x80", false},
    {"AboveTheLastCodePoint", "\xF4\x90\x80\x80", false},
    {"CutShort", "\xE3\x81", false},
};

class Utf8 : public ::testing::TestWithParam<Utf8Case> {};

// a file's strings go into JSON outputs, which must hold UTF-8
TEST_P(Utf8, OnlyWellFormedTextIsAccepted) {
  const Utf8Case& c = GetParam();
  EXPECT_EQ(tool::IsUtf8(c.text), c.valid);
}

INSTANTIATE_TEST_SUITE_P(Cases, Utf8, ::testing::ValuesIn(kUtf8Cases),
                         CaseName());

// ---- profiles ------------------------------------------------------------------------------------

tool::Profile SmallProfile() {
  tool::Profile p;
  // Means, deviations and every template must hold this many numbers. The reader checks each of
  // them against it, which is what the CountsDisagree and TemplateOfOtherLength cases provoke.
  p.settings.coefficients = 2;
  p.means = {0.5f, -1.25f};
  p.standardDeviations = {2.0f, 0.1f};
  p.normalize = tool::Normalization::Speech;
  p.voices = {"kenji", "mika"};
  p.phonemes = {{"A", {{{1.0f, 2.0f}, 10}, {{1.5f, 2.5f}, 4}}}, {"I", {{{-3.0f, 0.1f}, 7}}, 0.25}};
  return p;
}

// The profile as the writer puts it, kept as text so that the error cases can spoil one line
// before it reaches a file.
std::string ProfileText(const tool::Profile& p) {
  std::ostringstream text;
  tool::WriteProfile(p, text);
  return text.str();
}

class ProfileFile : public ToolTest {};

TEST_F(ProfileFile, RoundTripsEveryValue) {
  const tool::Profile p = SmallProfile();
  WriteText(Path("p.json"), ProfileText(p));
  const tool::Profile back = tool::ReadProfile(Path("p.json").string());
  EXPECT_EQ(back.settings.ringSize, p.settings.ringSize);
  EXPECT_EQ(back.settings.targetSampleRate, p.settings.targetSampleRate);
  EXPECT_EQ(back.settings.melChannels, p.settings.melChannels);
  EXPECT_EQ(back.settings.coefficients, 2);
  // The vectors are compared exactly, with no tolerance. A value such as 0.1f has no exact decimal
  // form of its own, so the file must hold enough digits for the reader to arrive at the same
  // float again.
  EXPECT_EQ(back.means, p.means);
  EXPECT_EQ(back.standardDeviations, p.standardDeviations);
  EXPECT_EQ(back.normalize, tool::Normalization::Speech);
  EXPECT_EQ(back.voices, p.voices);
  ASSERT_EQ(back.phonemes.size(), 2u);
  EXPECT_EQ(back.phonemes[1].name, "I");
  ASSERT_EQ(back.phonemes[0].templates.size(), 2u);
  EXPECT_EQ(back.phonemes[0].templates[1].mfcc, p.phonemes[0].templates[1].mfcc);
  EXPECT_EQ(back.phonemes[0].templates[1].frames, 4);
  EXPECT_EQ(back.phonemes[1].templates[0].mfcc, p.phonemes[1].templates[0].mfcc);
  // The sum over the phoneme's templates: 10 + 4.
  EXPECT_EQ(back.phonemes[0].Frames(), 14);
  EXPECT_EQ(back.phonemes[0].loudest, 0) << "no ceiling";
  EXPECT_EQ(back.phonemes[1].loudest, 0.25);
}

// a profile as the first calibrate wrote it: one vector per phoneme, no normalisation named
TEST_F(ProfileFile, VersionOneIsReadAsOneTemplatePerPhonemeStandardisedByTheProfile) {
  WriteText(Path("p.json"), R"({"format": "rerez-profile", "version": 1,
    "settings": {"ringSize": 1024, "targetSampleRate": 16000, "melChannels": 30, "coefficients": 2},
    "means": [0.5, -1.25], "standardDeviations": [2, 0.1],
    "phonemes": [{"name": "A", "mfcc": [1, 2], "frames": 10}, {"name": "I", "mfcc": [-3, 0.1]}]})");
  const tool::Profile p = tool::ReadProfile(Path("p.json").string());
  // The version read from the file is kept: an old profile is not relabelled as version 2 on
  // reading.
  EXPECT_EQ(p.version, 1);
  // The file names no normalisation, and version 1 profiles were standardised by their own means
  // and deviations, so that is what its absence has to mean.
  EXPECT_EQ(p.normalize, tool::Normalization::Profile);
  ASSERT_EQ(p.phonemes.size(), 2u);
  ASSERT_EQ(p.phonemes[0].templates.size(), 1u);
  EXPECT_EQ(p.phonemes[0].templates[0].mfcc, (std::vector<float>{1, 2}));
  EXPECT_EQ(p.phonemes[0].templates[0].frames, 10);
  EXPECT_EQ(p.phonemes[1].templates[0].mfcc, (std::vector<float>{-3, 0.1f}));
  EXPECT_EQ(p.phonemes[1].templates[0].frames, 0);
}

TEST_F(ProfileFile, MadeWithOtherSettingsIsRefusedNamingEachOption) {
  // Apart from the fields set below, these are the defaults, which SmallProfile keeps too. The
  // message lists just the settings that differ, each with the profile's value first and the
  // requested one in brackets; the sample rate and the two coefficients agree and go unnamed.
  tool::AnalysisSettings asked;
  asked.coefficients = 2;
  asked.melChannels = 26;
  asked.ringSize = 2048;
  EXPECT_EQ(ErrorOf([&] { tool::CheckProfileSettings(SmallProfile(), "p.json", asked); }),
            "'p.json': the profile was made with other settings: --ring-size 1024 (not 2048), --mel-channels 30 (not 26)");
  asked.melChannels = 30;
  asked.ringSize = 1024;
  asked.frameRate = 24;  // free: it does not shape the coefficients
  // The compare method is free for the same reason as the frame rate: it is applied to finished
  // coefficients and does not change them.
  asked.compareMethod = REREZ_COMPARE_L1_NORM;
  EXPECT_EQ(ErrorOf([&] { tool::CheckProfileSettings(SmallProfile(), "p.json", asked); }), "");
}

// WriteProfile puts one value per line: line 2 "format", line 10 "normalize", line 15 the means
const ErrorCase kProfileErrors[] = {
    {"NotAProfile", "\"rerez-profile\"", "\"rerez-timeline\"", "p.json:2: field format: expected \"rerez-profile\": this is not a rerez profile"},
    {"NewerVersion", "\"version\": 2", "\"version\": 3", "p.json:3: field version: version 3 is not known; this tool reads versions 1 and 2"},
    {"UnknownNormalization", "\"speech\"", "\"loud\"", "p.json:10: field normalize: expected \"profile\" or \"speech\""},
    {"ZeroDeviation", "0.1\n", "0\n", "p.json:21: field standardDeviations[1]: a standard deviation must be above 0"},
    {"CountsDisagree", "\"coefficients\": 2", "\"coefficients\": 3", "p.json:15: field means: expected 3 numbers, found 2"},
    {"SamePhonemeTwice", "\"name\": \"I\"", "\"name\": \"A\"", "p.json:44: field phonemes[1].name: phoneme 'A' appears twice"},
    {"TemplateOfOtherLength", "-3.0,\n", "", "p.json:47: field phonemes[1].templates[0].mfcc: expected 2 numbers, found 1"},
    {"CeilingNotAboveZero", "\"loudest\": 0.25", "\"loudest\": 0", "p.json:54: field phonemes[1].loudest: must be above 0, found 0"},
};

// ToolTest already brings the gtest base class, so the parameter comes in through
// WithParamInterface. TestWithParam would bring that base in a second time.
class ProfileErrors : public ToolTest, public ::testing::WithParamInterface<ErrorCase> {};

TEST_P(ProfileErrors, NameTheLineAndTheField) {
  const ErrorCase& c = GetParam();
  WriteText(Path("p.json"), Replace(ProfileText(SmallProfile()), c.from, c.to));
  std::string message = ErrorOf([&] { tool::ReadProfile(Path("p.json").string()); });
  const std::string prefix = Path("p.json").string();
  // The message starts with the full path of the test's own directory, which the table cannot
  // know, so that part is checked here and swapped for "p.json" below. It must be an ASSERT: with
  // a message shorter than the prefix, substr would throw.
  ASSERT_EQ(message.compare(0, prefix.size(), prefix), 0) << message;
  EXPECT_EQ("p.json" + message.substr(prefix.size()), c.message);
}

INSTANTIATE_TEST_SUITE_P(Cases, ProfileErrors, ::testing::ValuesIn(kProfileErrors), CaseName());

TEST(Calibration, MeansPerPhonemeAndDeviationsOverAllVoicedFrames) {
  tool::AnalysisSettings s;
  s.coefficients = 2;
  // Builds a frame with the two fields that matter to this test, the voiced flag and the
  // coefficients.
  auto frame = [](bool voiced, float c1, float c2) {
    tool::TimelineFrame f;
    f.voiced = voiced;
    f.mfcc = {c1, c2};
    return f;
  };
  // the unvoiced frames are far off and must not count; phoneme A comes in two takes
  const std::vector<tool::CalibrationTake> takes = {
      {"A", "a1.wav", "", {frame(true, 1, 10), frame(false, 500, 500), frame(true, 3, 12)}},
      {"I", "i.wav", "", {frame(true, -2, 4), frame(false, -500, 0)}},
      {"A", "a2.wav", "", {frame(true, 5, 14)}},
  };
  // one voice, one template per phoneme and the statistics of all frames: the first profiles
  const tool::Profile p = tool::Calibrate(takes, s, {tool::Normalization::Profile, {1, false}});
  // Three takes give two phonemes, as both takes of A are gathered into one.
  ASSERT_EQ(p.phonemes.size(), 2u);
  EXPECT_EQ(p.phonemes[0].name, "A");
  ASSERT_EQ(p.phonemes[0].templates.size(), 1u);
  EXPECT_EQ(p.phonemes[0].templates[0].frames, 3);
  // The mean over A's voiced frames from both takes: (1 + 3 + 5) / 3 = 3, and for the second
  // coefficient (10 + 12 + 14) / 3 = 12. Averaging each take first would give (2 + 5) / 2 = 3.5
  // instead.
  EXPECT_FLOAT_EQ(p.phonemes[0].templates[0].mfcc[0], 3.0f);
  EXPECT_FLOAT_EQ(p.phonemes[0].templates[0].mfcc[1], 12.0f);
  EXPECT_FLOAT_EQ(p.phonemes[1].templates[0].mfcc[0], -2.0f);
  // over all four voiced frames of both phonemes
  const std::vector<double> c1 = {1, 3, -2, 5}, c2 = {10, 12, 4, 14};
  // Every voiced frame weighs the same, whichever phoneme it belongs to: (1 + 3 - 2 + 5) / 4 =
  // 1.75 and (10 + 12 + 4 + 14) / 4 = 10. The mean of the two phoneme means would be 0.5 for the
  // first.
  EXPECT_FLOAT_EQ(p.means[0], static_cast<float>(ref::Mean(c1)));
  EXPECT_FLOAT_EQ(p.means[1], static_cast<float>(ref::Mean(c2)));
  // The population form divides by the 4 frames, not by 3. For the first coefficient the squared
  // distances from 1.75 add up to 26.75, so the deviation is the square root of 6.6875, about
  // 2.586.
  EXPECT_FLOAT_EQ(p.standardDeviations[0], static_cast<float>(ref::PopulationDeviation(c1)));
  EXPECT_FLOAT_EQ(p.standardDeviations[1], static_cast<float>(ref::PopulationDeviation(c2)));
}

TEST(Calibration, APhonemeWithoutVoicedFramesNamesItsFiles) {
  tool::AnalysisSettings s;
  s.coefficients = 1;
  // The voiced flag is left at its default, which makes this a frame that calibration must not
  // count.
  tool::TimelineFrame quiet;
  quiet.mfcc = {1};
  tool::TimelineFrame loud = quiet;
  loud.voiced = true;
  // A has a voiced frame and passes. U has none in either of its takes, so the error lists both
  // files and the user can see which recordings to replace.
  EXPECT_EQ(ErrorOf([&] { tool::Calibrate({{"A", "a.wav", "", {loud}}, {"U", "u.wav", "", {quiet}}, {"U", "u2.wav", "", {quiet}}}, s); }),
            "phoneme U: no voiced frame in 'u.wav', 'u2.wav'");
}

// ---- timelines -----------------------------------------------------------------------------------

tool::Timeline SmallTimeline() {
  tool::Timeline t;
  t.source = "voice.wav";
  t.sampleRate = 48000;
  t.settings.coefficients = 2;
  t.phonemes = {"A", "I"};
  // The phoneme is not set, and the default means none. With the non-finite coefficients below,
  // this frame covers what JSON has to write as null and what CSV writes in a way of its own.
  tool::TimelineFrame silent;
  silent.time = 1.0 / 60;
  silent.volume = 0;
  silent.scores = {0, 0};
  silent.mfcc = {-INFINITY, NAN};
  tool::TimelineFrame voiced;
  voiced.time = 2.0 / 60;
  voiced.volume = 0.1f;
  voiced.voiced = true;
  // An index into the timeline's phonemes, so this frame is an "I".
  voiced.phoneme = 1;
  voiced.scores = {0.25f, 0.75f};
  voiced.mfcc = {1.5f, -2};
  t.frames = {silent, voiced};
  return t;
}

TEST(TimelineWriter, JsonHoldsTheFramesWithNullForNoPhonemeAndNonFiniteValues) {
  std::ostringstream text;
  tool::WriteTimelineJson(SmallTimeline(), true, text);
  const nlohmann::json j = nlohmann::json::parse(text.str());
  EXPECT_EQ(j["format"], "rerez-timeline");
  EXPECT_EQ(j["version"], 1);
  EXPECT_EQ(j["settings"]["compareMethod"], "cosine");
  EXPECT_EQ(j["phonemes"], nlohmann::json::array({"A", "I"}));
  ASSERT_EQ(j["frames"].size(), 2u);
  EXPECT_TRUE(j["frames"][0]["phoneme"].is_null());
  // JSON has no form for infinities or NaN, so null takes their place and the array keeps its
  // length and positions.
  EXPECT_TRUE(j["frames"][0]["mfcc"][0].is_null());
  EXPECT_EQ(j["frames"][1]["phoneme"], "I");
  // Widened directly to double, 0.1f would be written as 0.10000000149011612.
  EXPECT_EQ(j["frames"][1]["volume"].dump(), "0.1");  // the float's shortest form
  EXPECT_EQ(j["frames"][1]["scores"].dump(), "[0.25,0.75]");
  tool::Timeline latin1 = SmallTimeline();
  latin1.source = "caf\xE9.wav";  // a file name is bytes; the timeline shows it as far as it is text
  std::ostringstream replaced;
  tool::WriteTimelineJson(latin1, false, replaced);
  // The byte that is not UTF-8 becomes the replacement character U+FFFD. Left as it was, it would
  // make the parser reject the whole document.
  EXPECT_EQ(nlohmann::json::parse(replaced.str())["source"], "caf\xEF\xBF\xBD.wav");
  std::ostringstream without;
  tool::WriteTimelineJson(SmallTimeline(), false, without);
  // Without coefficients the field is missing altogether, not null or empty.
  EXPECT_FALSE(nlohmann::json::parse(without.str())["frames"][1].contains("mfcc"));
}

// ---- the timeline's JSON, byte for byte what the JSON library writes of a tree of it

using Tree = nlohmann::ordered_json;

// a float as the double nearest its shortest text, the form timelines have always held it in
Tree TreeFloat(float v) {
  // The library also writes non-finite numbers as null, but to_chars would give "inf" or "nan"
  // here, so they are taken out before the text is made.
  if (!std::isfinite(v)) return nullptr;
  // to_chars writes no terminating zero and strtod needs one, so one byte of the buffer is held
  // back for it.
  char text[32];
  *std::to_chars(text, text + sizeof text - 1, v).ptr = '\0';
  // The detour through text is the point: 0.1f becomes "0.1" and then the double 0.1, which the
  // library dumps as 0.1 again. A plain conversion would bring in the extra digits of the float.
  return std::strtod(text, nullptr);
}

Tree TreeFloats(const std::vector<float>& values) {
  // Starts as an array so that no values give [] and not null, which is what a default-made tree
  // would dump.
  Tree array = Tree::array();
  for (float v : values) array.push_back(TreeFloat(v));
  return array;
}

// The expected form of one frame, used for both the whole timeline and the JSON lines. The tree
// keeps its fields in the order they are added, so this order is part of what the byte comparison
// checks. Time is a double already and goes in as it is; the floats go through TreeFloat. A
// negative phoneme index means none and gives null.
Tree TreeFrame(const tool::TimelineFrame& f, const std::vector<std::string>& phonemes, bool withMfcc) {
  Tree frame = {{"time", f.time},
                {"volume", TreeFloat(f.volume)},
                {"voiced", f.voiced},
                {"phoneme", f.phoneme >= 0 ? Tree(phonemes[static_cast<size_t>(f.phoneme)]) : Tree(nullptr)},
                {"scores", TreeFloats(f.scores)}};
  if (withMfcc) frame["mfcc"] = TreeFloats(f.mfcc);
  return frame;
}

std::string TreeTimeline(const tool::Timeline& t, bool withMfcc) {
  // An array from the start, so a timeline without frames still has "frames": [].
  Tree frames = Tree::array();
  for (const tool::TimelineFrame& f : t.frames) frames.push_back(TreeFrame(f, t.phonemes, withMfcc));
  const Tree document = {{"format", "rerez-timeline"},
                         {"version", 1},
                         {"source", t.source},
                         {"sampleRate", t.sampleRate},
                         {"settings",
                          {{"ringSize", t.settings.ringSize},
                           {"frameRate", t.settings.frameRate},
                           {"targetSampleRate", t.settings.targetSampleRate},
                           {"melChannels", t.settings.melChannels},
                           {"coefficients", t.settings.coefficients},
                           {"compareMethod", tool::CompareMethodName(t.settings.compareMethod)}}},
                         {"phonemes", t.phonemes},
                         {"frames", std::move(frames)}};
  // One space of indent per level, with valid UTF-8 left unescaped. The replace handler puts
  // U+FFFD for bytes that are not UTF-8; the default handler would throw on the names EdgeTimeline
  // holds.
  return document.dump(1, ' ', false, Tree::error_handler_t::replace) + '\n';
}

// Copies the bits as they are. A cast would convert the integer's value, and reading it through a
// pointer of the other type is undefined in C++.
float FloatOfBits(uint32_t bits) {
  float v;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

// The reverse of FloatOfBits, for failure messages: the bits tell apart floats that print alike,
// such as one NaN from another.
uint32_t BitsOf(float v) {
  uint32_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  return bits;
}

// The floats whose text has an edge: signed zeros, integers, the switches to exponents (1e-5,
// 1e+15), the ends of the range, subnormals (some written with 17 digits), what is not finite;
// then random bit patterns of every exponent.
std::vector<float> EdgeFloats() {
  std::vector<float> v = {0.0f, -0.0f, 1.0f, -1.0f, 2.0f, 10.0f, 0.1f, -0.25f, 0.75f, 1.5f, 1e-4f, 9.99999e-5f, 1e-5f,
                          1.234e-5f, 0.001f, 123456.789f, 1e14f, 1e15f, 1e16f, 123456792.0f, 16777216.0f, 16777218.0f,
                          4.2949673e9f, 1e30f, 3.4e38f, FLT_MAX, -FLT_MAX, FLT_MIN, -FLT_MIN, FLT_TRUE_MIN,
                          -FLT_TRUE_MIN, FLT_EPSILON, 1.0f / 3, -2.0f / 3, 1.1754942e-38f, NAN, -NAN, INFINITY,
                          -INFINITY};
  // some whose double the library writes with 17 digits, subnormal and normal
  for (uint32_t bits : {0x000001ddu, 0x000000eeu, 0x00000621u, 0x00001885u, 0x3b0004e0u, 0x3b001fc8u, 0x3b007d94u,
                        0x3b0085aau, 0x007fffffu, 0x4c800001u, 0x4e6e6b28u, 0x4e800001u, 0x50000003u, 0x5f000001u,
                        0x7f7ffffeu})
    v.push_back(FloatOfBits(bits));
  // A fixed seed, and an engine whose sequence the C++ standard lays down, so a failure comes back
  // with the same floats on each run.
  std::mt19937 random(20);
  for (int i = 0; i < 60000; ++i) v.push_back(FloatOfBits(static_cast<uint32_t>(random())));
  return v;
}

// frames holding every edge float as a volume, a score or a coefficient, at times with edges of
// their own, with and without a phoneme, scores and coefficients
tool::Timeline EdgeTimeline() {
  tool::Timeline t;
  // Holds a byte that is not UTF-8, quotes, a backslash and a tab, so that one string needs
  // replacing and several kinds of escaping at once.
  t.source = "caf\xE9 \"take\" 2\\\t.wav";
  t.sampleRate = 44100;
  t.settings.frameRate = 59.94;
  // The names need the same care, with a control character and a valid two-byte character added.
  // They appear both in the list of phonemes and in the frames that refer to them.
  t.phonemes = {"A", "q\"u\\o\te", "\x01", "caf\xE9", "\xC3\xBC"};
  const std::vector<float> floats = EdgeFloats();
  const double times[] = {0.0, 1.0 / 60, 2.0 / 60, 1e-7, 0.5, 3.0, 1e15, 1e16, 123456.789, NAN, -0.0};
  size_t next = 0;
  // Hands out the floats in order. The counter may run past the end while the last frame is being
  // filled, and the remainder then wraps it round to the first floats.
  const auto take = [&] { return floats[next++ % floats.size()]; };
  // Ends with the frame in which the last float is handed out, so each edge float lands in a
  // volume, a score or a coefficient.
  for (size_t i = 0; next < floats.size(); ++i) {
    tool::TimelineFrame f;
    f.time = times[i % std::size(times)];
    f.volume = take();
    f.voiced = i % 3 == 0;
    // With five names this runs -1, 0, 1, 2, 3, 4 and starts again: every sixth frame has no
    // phoneme, and each name gets its turn.
    f.phoneme = static_cast<int32_t>(i % (t.phonemes.size() + 1)) - 1;
    // Every seventh frame is left without scores and, below, every eleventh without coefficients.
    // The two periods share no factor, so frames lacking either one or both turn up.
    if (i % 7 != 6)
      for (size_t k = 0; k < t.phonemes.size(); ++k) f.scores.push_back(take());
    if (i % 11 != 10)
      for (int k = 0; k < 12; ++k) f.mfcc.push_back(take());
    t.frames.push_back(f);
  }
  return t;
}

// the float writer alone over many more bit patterns than a timeline holds
TEST(TimelineWriter, AFloatIsWrittenAsTheLibraryWritesItsDouble) {
  std::vector<float> floats = EdgeFloats();
  // Another seed than the one in EdgeFloats, so these are new bit patterns and not the same ones
  // again.
  std::mt19937 random(21);
  for (int i = 0; i < 400000; ++i) floats.push_back(FloatOfBits(static_cast<uint32_t>(random())));
  size_t wrong = 0;
  for (const float v : floats) {
    char text[32];
    // The string is made from the buffer and what the call returns, so nothing here relies on a
    // terminating zero.
    const std::string written(text, tool::WriteJsonFloat(v, text));
    const std::string expected = TreeFloat(v).dump();
    // Each mismatch is counted, but just the first five are printed: a broken writer could
    // otherwise fill the log with hundreds of thousands of lines. The total is checked after the
    // loop.
    if (written != expected && ++wrong <= 5)
      ADD_FAILURE() << "bits " << std::hex << BitsOf(v) << ": " << written << " instead of " << expected;
  }
  EXPECT_EQ(wrong, 0u);
}

TEST(TimelineWriter, JsonIsByteForByteWhatTheJsonLibraryWritesOfTheTimeline) {
  tool::Timeline edges = EdgeTimeline();
  tool::Timeline none = SmallTimeline();
  // No frames at all: the writer must give an empty array just as the library does.
  none.frames.clear();
  tool::Timeline unscored = SmallTimeline();
  unscored.phonemes.clear();
  // With no phoneme names an index would point at nothing, so it is set to none together with
  // clearing the scores.
  for (tool::TimelineFrame& f : unscored.frames) f.scores.clear(), f.phoneme = -1;
  for (const tool::Timeline* t : {&edges, &none, &unscored})
    for (const bool withMfcc : {true, false}) {
      std::ostringstream text;
      tool::WriteTimelineJson(*t, withMfcc, text);
      const std::string expected = TreeTimeline(*t, withMfcc);
      // The sizes must agree before the next check. std::mismatch is given no end for the second
      // text and reads as many bytes as the first one has, so a shorter text would be read past
      // its end.
      ASSERT_EQ(text.str().size(), expected.size()) << t->frames.size() << " frames, mfcc " << withMfcc;
      // Compared as a plain condition so that a failure prints the place of the first difference
      // and not two very long texts.
      EXPECT_TRUE(text.str() == expected) << "first difference at byte "
                                          << std::mismatch(expected.begin(), expected.end(), text.str().begin()).first -
                                                 expected.begin();
    }
}

TEST(TimelineWriter, JsonLinesAreTheFramesOnOneLineEach) {
  const tool::Timeline t = EdgeTimeline();
  for (const bool withMfcc : {true, false}) {
    char* bytes = nullptr;
    size_t size = 0;
    // Gives the writer a real C stream whose output lands in memory. The stream allocates the
    // buffer and updates both variables, and the caller has to free the buffer.
    std::FILE* stream = open_memstream(&bytes, &size);
    ASSERT_NE(stream, nullptr);
    tool::JsonLinesWriter writer(stream, t.phonemes, withMfcc);
    std::string expected;
    for (const tool::TimelineFrame& f : t.frames) {
      writer.Write(f);
      // An indent of -1 is the library's compact form, with no line breaks inside a frame, so the
      // newline added here is the one that ends the line.
      expected += TreeFrame(f, t.phonemes, withMfcc).dump(-1, ' ', false, Tree::error_handler_t::replace) + '\n';
    }
    // Closing flushes the stream; until a flush or a close, the pointer and size need not cover
    // what was written.
    std::fclose(stream);
    const std::string text(bytes, size);
    // Freed once the text is copied and before the ASSERT below, which leaves the test on failure
    // and would otherwise leak the buffer.
    std::free(bytes);
    ASSERT_EQ(text.size(), expected.size());
    EXPECT_TRUE(text == expected) << "first difference at byte "
                                  << std::mismatch(expected.begin(), expected.end(), text.begin()).first - expected.begin();
  }
}

TEST(TimelineWriter, CsvHasAHeaderAndOneRowPerFrame) {
  std::ostringstream text;
  tool::WriteTimelineCsv(SmallTimeline(), true, text);
  // CSV differs from JSON in several ways: no phoneme is an empty cell, voiced is 0 or 1, and
  // non-finite values are written as -inf and nan instead of null. Coefficient columns are counted
  // from 1.
  EXPECT_EQ(text.str(),
            "time,volume,voiced,phoneme,score_A,score_I,mfcc_1,mfcc_2\n"
            "0.016666666666666666,0,0,,0,0,-inf,nan\n"
            "0.03333333333333333,0.1,1,I,0.25,0.75,1.5,-2\n");
}

TEST(TrajectoryWriter, NamesWithCommasOrQuotesAreQuotedCells) {
  // The scene serves for its names alone: the model's has a comma, the root's has quotes, and the
  // chain's has neither, so it must stay unquoted.
  const tool::SceneDescription scene = tool::ParseScene(R"({"models": [{"name": "hair, long",
      "transforms": [{"name": "root \"a\""}, {"name": "tip", "parent": "root \"a\"", "position": [0, -1, 0]}],
      "chains": [{"name": "left", "transforms": ["root \"a\"", "tip"]}]}]})",
                                                        "scene.json");
  tool::SpringRun run;
  // One joint is followed, the first of the first chain of the first model, so the state below
  // holds a single tail for it.
  run.joints = {tool::TrackedJoint{0, 0, 0}};
  run.timeStep = 0.5f;
  tool::SpringState state;
  state.tails = {float3{1, -2, 0.25f}};
  std::ostringstream text;
  tool::WriteTrajectoriesHeader(text);
  tool::WriteTrajectoriesRows(scene, run, 3, state, text);
  // Time is the step times the time step: 3 * 0.5 = 1.5. A quote inside a quoted cell is doubled,
  // so root "a" ends up with three quotes in a row at its end: two for the inner one and one that
  // closes the cell.
  EXPECT_EQ(text.str(), "step,time,model,chain,joint,x,y,z\n3,1.5,\"hair, long\",left,\"root \"\"a\"\"\",1,-2,0.25\n");
}

// ---- audio, pictures, paths ----------------------------------------------------------------------

class AudioAndPictures : public ToolTest {};

TEST_F(AudioAndPictures, StereoIsMixedToTheMeanOfItsChannels) {
  WriteWav(Path("stereo.wav"), {0.5f, -0.25f, 0.25f, 0.25f, -1.0f, 0.0f}, 22050, 2);
  const tool::MonoAudio audio = tool::ReadMonoAudio(Path("stereo.wav").string());
  EXPECT_EQ(audio.sampleRate, 22050);
  // The channel count is that of the file, not of the mixed samples, which are always one channel.
  EXPECT_EQ(audio.channels, 2);
  ASSERT_EQ(audio.samples.size(), 3u);
  // The samples are interleaved, so the first frame is 0.5 and -0.25 with a mean of 0.125. The
  // other two give (0.25 + 0.25) / 2 = 0.25 and (-1 + 0) / 2 = -0.5.
  EXPECT_NEAR(audio.samples[0], 0.125f, 1e-4);
  EXPECT_NEAR(audio.samples[1], 0.25f, 1e-4);
  EXPECT_NEAR(audio.samples[2], -0.5f, 1e-4);
}

// Every 16-bit value, in each container and channel count, reads as libsndfile's own normalised
// float of it (the tool converts those files' integers itself), mixed as MixToMono mixes.
TEST_F(AudioAndPictures, SixteenBitSamplesReadAsLibsndfileNormalisesThem) {
  std::vector<int16_t> every;
  // 7919 is odd, so multiplying by it modulo 65536 maps the 65536 values one to one: the cast back
  // to 16 bits changes their order but loses none. The largest product, about 259 million, still
  // fits an int.
  for (int v = -32768; v <= 32767; ++v) every.push_back(static_cast<int16_t>(v * 7919));  // all values, shuffled
  const struct {
    const char* name;
    int format;
  } kContainers[] = {{"a.wav", SF_FORMAT_WAV}, {"a.aiff", SF_FORMAT_AIFF}, {"a.au", SF_FORMAT_AU},
                     {"a.w64", SF_FORMAT_W64}, {"a.rf64", SF_FORMAT_RF64}, {"a.flac", SF_FORMAT_FLAC}};
  for (const auto& container : kContainers)
    for (const int channels : {1, 2, 3}) {
      const std::string path = Path(container.name).string();
      SF_INFO info{};
      info.samplerate = 16000;
      info.channels = channels;
      info.format = container.format | SF_FORMAT_PCM_16;
      SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
      ASSERT_NE(file, nullptr) << container.name << ": " << sf_strerror(nullptr);
      // The count is in frames, not samples. With three channels 65536 / 3 rounds down to 21845
      // frames, which leaves out the last value; the runs with one and two channels cover all of
      // them.
      sf_writef_short(file, every.data(), static_cast<sf_count_t>(every.size()) / channels);
      // Must come before the file is read again, since closing writes out what is still buffered
      // and completes the header.
      sf_close(file);

      // Zeroed because libsndfile wants the format field to be 0 when it opens a file for reading,
      // unless the data is raw.
      SF_INFO readInfo{};
      file = sf_open(path.c_str(), SFM_READ, &readInfo);
      ASSERT_NE(file, nullptr);
      // Asks for floats scaled to the range -1 to 1 explicitly, so the reference does not depend
      // on the library's default.
      sf_command(file, SFC_SET_NORM_FLOAT, nullptr, SF_TRUE);
      std::vector<float> floats(every.size());
      const sf_count_t frames = sf_readf_float(file, floats.data(), static_cast<sf_count_t>(every.size()) / channels);
      sf_close(file);
      std::vector<float> expected;
      tool::MixToMono(floats.data(), frames, channels, expected);

      const tool::MonoAudio audio = tool::ReadMonoAudio(path);
      // Exact equality, not a tolerance: the tool's own conversion has to give the same float for
      // each value, whatever byte order the container stores it in.
      EXPECT_EQ(audio.samples, expected) << container.name << ", " << channels << " channels";
    }
}

TEST_F(AudioAndPictures, PngKeepsEveryPixelAndItsAlpha) {
  // Six pixels for a picture of 3 by 2. Some have a zero byte beside full ones, so a writer that
  // multiplied colour by alpha, or dropped the colour of clear pixels, would not give the same
  // values back.
  const std::vector<uint32_t> pixels = {0xFF0000FFu, 0x8000FF00u, 0x00FF0000u, 0xFFFFFFFFu, 0x01020304u, 0x7F7F7F7Fu};
  tool::WritePng(Path("p.png").string(), 3, 2, pixels.data());
  int32_t width = 0, height = 0;
  EXPECT_EQ(tool::ReadPng(Path("p.png").string(), width, height), pixels);
  EXPECT_EQ(width, 3);
  EXPECT_EQ(height, 2);
}

TEST_F(AudioAndPictures, NoOutputMayBeAnInputWhateverItsPath) {
  WriteText(Path("voice.wav"), "x");
  const std::string input = Path("voice.wav").string();
  // The extra "." makes another string for the same file, so comparing the paths as text would
  // miss it.
  const std::string sameByAnotherPath = (dir_ / "." / "voice.wav").string();
  // The first output is harmless, so the check has to go through the whole list. The message shows
  // the path as it was given, which is the one the user will recognise.
  EXPECT_EQ(ErrorOf([&] { tool::CheckOutputs({input}, {Path("voice.timeline.json").string(), sameByAnotherPath}); }),
            "'" + sameByAnotherPath + "': is an input file; refusing to overwrite it");
  // Neither output exists yet, so this clash has to be found from the paths themselves.
  EXPECT_EQ(ErrorOf([&] { tool::CheckOutputs({input}, {Path("a.png").string(), Path("a.png").string()}); }),
            "'" + Path("a.png").string() + "': two outputs would go to the same file");
  // With no output path given, the timeline goes beside its input, with the extension replaced.
  EXPECT_EQ(tool::TimelinePath(input, "", false, false), Path("voice.timeline.json").string());
  // The directory has to exist before the next call, which is given it as the output path and puts
  // the file inside.
  std::filesystem::create_directory(Path("out"));
  EXPECT_EQ(tool::TimelinePath(input, Path("out").string(), true, true), Path("out/voice.timeline.csv").string());
  // With several inputs sharing one picture name, the input's name goes in before the extension
  // and keeps the pictures apart.
  EXPECT_EQ(tool::PicturePath("strip.png", input, true), "strip-voice.png");
}

TEST_F(AudioAndPictures, AnOutputIsReplacedWholeOrNotAtAll) {
  WriteText(Path("t.json"), "earlier");
  // The callback fails after it has written something. The error must come through with its text
  // unchanged, and the half-written output must not reach the earlier file.
  EXPECT_EQ(ErrorOf([&] {
              tool::WriteTextOutput(Path("t.json").string(), [](std::ostream& out) {
                out << "half";
                throw tool::ToolError("failed midway");
              });
            }),
            "failed midway");
  EXPECT_EQ(ReadText(Path("t.json")), "earlier");
  // through a link the file it points at gets the text, and the link stays
  std::filesystem::create_symlink("t.json", Path("link.json"));
  tool::WriteTextOutput(Path("link.json").string(), [](std::ostream& out) { out << "later"; });
  // Moving a finished file onto the link's own path would turn the link into a plain file and
  // leave t.json with its old text, so the link has to be followed first.
  EXPECT_TRUE(std::filesystem::is_symlink(Path("link.json")));
  EXPECT_EQ(ReadText(Path("t.json")), "later");
  size_t files = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir_)) ++files;
  // The two are t.json and its link. The count comes after both writes, so it catches a leftover
  // from the one that failed as well as from the one that succeeded.
  EXPECT_EQ(files, 2u) << "a temporary file was left";
}

}  // namespace
}  // namespace rerez::test
