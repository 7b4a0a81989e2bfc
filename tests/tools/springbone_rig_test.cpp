// springbone_rig_test.cpp: rigs from model files, the same swing at any frame rate, and wind,
// through the springbone command as a user runs it.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/support/float_compare.h"
#include "tests/tools/gltf_writer.h"
#include "tests/tools/tool_runner.h"
#include "tests/tools/trajectory_rows.h"
#include "tools/rerez/springbone/scene_file.h"

namespace rerez::test {
namespace {

using nlohmann::json;

class SpringRig : public ToolTest {
 protected:
  // runs springbone on scene (written as NAME.json) with these options and returns its rows
  std::vector<Row> RunScene(const std::string& name, const json& scene, const std::vector<std::string>& options) {
    WriteText(Path(name + ".json"), scene.dump(1));
    std::vector<std::string> arguments{"springbone", name + ".json"};
    arguments.insert(arguments.end(), options.begin(), options.end());
    const ToolResult r = Run(arguments);
    EXPECT_EQ(r.exitCode, 0) << name << ": " << r.err;
    return r.exitCode == 0 ? ReadTrajectories(Path(name + ".trajectories.csv")) : std::vector<Row>{};
  }
  static json Sample() { return json::parse(ReadText(SampleFile("two_strands.json"))); }
};

// the largest distance between the tails of two runs at the rows of `a` whose time b has too
double LargestDifference(const std::vector<Row>& a, const std::vector<Row>& b, size_t joints, double bFramesPerA = 1) {
  double largest = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    const size_t frame = i / joints;
    const size_t j = static_cast<size_t>(std::llround(frame * bFramesPerA)) * joints + i % joints;
    if (j >= b.size()) break;
    largest = std::max(largest, Distance(a[i].x, a[i].y, a[i].z, b[j].x, b[j].y, b[j].z));
  }
  return largest;
}

// ---- rigs from model files -----------------------------------------------------------------------

TEST_F(SpringRig, AModelFileGivesTheSwingOfTheSameRigTypedIn) {
  // the sample's transforms written as a glTF file, and the sample naming that file
  json typed = Sample();
  std::vector<GltfNode> nodes;
  for (const json& t : typed["models"][0]["transforms"]) {
    GltfNode n;
    n.name = t["name"];
    for (size_t p = 0; p < nodes.size(); ++p)
      if (!t["parent"].is_null() && nodes[p].name == t["parent"]) n.parent = static_cast<int>(p);
    n.translation = float3{t["position"][0], t["position"][1], t["position"][2]};
    nodes.push_back(n);
  }
  WriteText(Path("rig.gltf"), GltfText(nodes));
  json fromFile = typed;
  fromFile["models"][0].erase("transforms");
  fromFile["models"][0]["file"] = "rig.gltf";

  const std::vector<Row> a = RunScene("typed", typed, {"--steps", "90"});
  const std::vector<Row> b = RunScene("from_file", fromFile, {"--steps", "90"});
  ASSERT_EQ(a.size(), b.size());
  ASSERT_EQ(a.size(), 91u * 8);
  EXPECT_LT(LargestDifference(a, b, 8), 1e-6);
}

// A hips node slides 0.3 along x and back over 2 s while the head on it turns a quarter about y
// and back; a stiff strand without inertia stands out behind the head along -z, so its tails
// follow the animated pose. Rows after 2 s show the animation looping.
TEST_F(SpringRig, TheAnimationIsSampledAtEveryStepAndLoops) {
  const float s = std::sqrt(0.5f);
  const std::vector<GltfNode> nodes{{"hips", -1, {0, 1, 0}},         {"head", 0, {0, 0.5f, 0}},
                                    {"a", 1, {0, 0, -0.1f}},          {"b", 2, {0, 0, -0.1f}},
                                    {"tip", 3, {0, 0, -0.1f}}};
  const GltfAnimation sway{"sway",
                           {{0, "translation", {0, 1, 2}, {0, 1, 0, 0.3f, 1, 0, 0, 1, 0}},
                            {1, "rotation", {0, 1, 2}, {0, 0, 0, 1, 0, s, 0, s, 0, 0, 0, 1}}}};
  const GltfAnimation still{"still", {{0, "translation", {0, 1}, {0, 1, 0, 0, 1, 0}}}};
  WriteText(Path("rig.gltf"), GltfText(nodes, {still, sway}));
  const json scene = {{"models",
                       {{{"name", "m"},
                         {"file", "rig.gltf"},
                         {"animation", "sway"},
                         {"chains", {{{"name", "c"}, {"transforms", {"a", "b", "tip"}},
                                      {"joint", {{"stiffness", 20000}, {"drag", 1}}}}}}}}}};
  const std::vector<Row> rows = RunScene("sway", scene, {"--fps", "60", "--steps", "180", "--sim-rate", "60"});
  ASSERT_EQ(rows.size(), 181u * 2);
  for (size_t i = 2; i < rows.size(); ++i) {
    const Row& row = rows[i];
    const double local = std::fmod(row.time, 2.0);
    const double share = 1 - std::fabs(local - 1);  // 0 at the loop's ends, 1 halfway
    const double angle = share * M_PI / 2, x = 0.3 * share;
    const double reach = row.joint == "a" ? 0.2 : 0.3;  // from the head to this joint's tail
    EXPECT_TRUE(Near(row.x, x - reach * std::sin(angle), 0, 2e-4)) << row.step << " " << row.joint;
    EXPECT_TRUE(Near(row.y, 1.5, 0, 2e-4)) << row.step << " " << row.joint;
    EXPECT_TRUE(Near(row.z, -reach * std::cos(angle), 0, 2e-4)) << row.step << " " << row.joint;
  }
}

// tools/README.md's worked example: the sample character from its glTF file, its animation and a
// gusty wind along +x, which blows every strand's tip that way
TEST_F(SpringRig, TheWorkedExampleRunsFromItsModelFile) {
  const ToolResult r = Run({"springbone", SampleFile("character.json"), "--fps", "30", "--steps", "60", "-o", "character.csv"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::vector<Row> rows = ReadTrajectories(Path("character.csv"));
  ASSERT_EQ(rows.size(), 61u * 13);
  for (size_t i = rows.size() - 13; i < rows.size(); ++i) {
    ASSERT_TRUE(std::isfinite(rows[i].x) && std::isfinite(rows[i].y) && std::isfinite(rows[i].z)) << rows[i].joint;
    if (rows[i].joint.back() == '3' || rows[i].joint.back() == '4') {  // the strands' and the ponytail's last joints
      EXPECT_GT(rows[i].x, rows[i - 60 * 13].x + 0.01) << rows[i].joint;
    }
  }
}

struct BadRigCase {
  const char* name;
  const char* field;  // of the model, replaced by value
  const char* value;  // JSON
  int exitCode;
  const char* message;  // what the one line of standard error holds
};

const BadRigCase kBadRigs[] = {
    {"MissingFile", "file", R"("nothing.gltf")", 1, "nothing.gltf: cannot import the model: Unable to open file"},
    {"NotAModel", "file", R"("notes.txt")", 1, "notes.txt: cannot import the model: "},
    {"NodeNotInTheFile", "chains", R"([{"name": "c", "transforms": ["a", "nose"]}])", 1,
     "field models[0].chains[0].transforms[1]: chain 'c': no node named 'nose' in rig.gltf"},
    {"NotParentAndChild", "chains", R"([{"name": "c", "transforms": ["a", "tip"]}])", 1,
     "field models[0].chains[0].transforms[1]: chain 'c': 'tip' is not a child of 'a'"},
    {"ColliderOnNoNode", "colliders", R"([{"name": "k", "transform": "neck", "shape": "sphere", "radius": 1}])", 1,
     "field models[0].colliders[0].transform: no node named 'neck' in rig.gltf"},
    {"UnknownAnimation", "animation", R"("run")", 1,
     "field models[0].animation: no animation named 'run' in rig.gltf; it has 'still', 'sway'"},
    // a damaged binary glTF, whose header the importer would take at its word and reserve
    {"BinaryHeaderTooLong", "file", R"("long.glb")", 1,
     "long.glb: cannot import the model: its binary glTF header says it holds 4294967280 bytes, but the file has "},
    {"BinaryChunkTooLong", "file", R"("chunk.glb")", 1,
     "chunk.glb: cannot import the model: its binary glTF header says its first chunk holds 4294967280 bytes"},
    // an animation channel naming no node, which the importer gives the node it read last and, in a
    // file leading it to no node, follows a null pointer for: binary glTF under either name, and text
    {"ChannelOfNoNodeBinary", "file", R"("nameless.glb")", 1,
     "nameless.glb: cannot import the model: channel 0 of animation 0 names no node to move"},
    {"ChannelOfNoNodeAvatar", "file", R"("nameless.vrm")", 1,
     "nameless.vrm: cannot import the model: channel 0 of animation 0 names no node to move"},
    {"ChannelOfNoNodeText", "file", R"("nameless.gltf")", 1,
     "nameless.gltf: cannot import the model: channel 0 of animation 0 names no node to move"},
    // the JSON as the importer reads it: a key that is not UTF-8 is no "target", and of two the first counts
    {"ChannelTargetKeyNotUtf8", "file", R"("not_utf8.glb")", 1,
     "not_utf8.glb: cannot import the model: channel 0 of animation 0 names no node to move"},
    {"ChannelTargetNamedTwice", "file", R"("twice.glb")", 1,
     "twice.glb: cannot import the model: channel 0 of animation 0 names no node to move"},
    // named as glTF but not readable as glTF: the importer would try its other readers on the bytes
    // (some read past a short file, or reserve what a damaged length claims) or recurse to the end
    // of its stack
    {"GltfNotAnObject", "file", R"("short.gltf")", 1,
     "short.gltf: cannot import the model: a .gltf file holds a JSON object, and this does not start as one"},
    {"GltfSyntaxError", "file", R"("broken.gltf")", 1,
     "broken.gltf: cannot import the model: its glTF JSON does not parse: parse error at line 1, column 11"},
    {"GltfNestedTooDeep", "file", R"("deep.gltf")", 1,
     "deep.gltf: cannot import the model: its glTF JSON does not parse: values nested more than 256 levels deep"},
    // read once with the bound the spring reader holds it to, springs or not
    {"GltfTooLarge", "file", R"("huge.gltf")", 1, "'huge.gltf': more than 64 MiB; no glTF JSON is that large"},
    {"GlbNotBinary", "file", R"("notes.glb")", 1,
     "notes.glb: cannot import the model: a .glb file is a binary glTF, and this does not start as one"},
    {"TransformsAndFile", "transforms", R"([{"name": "x"}])", 1, "field models[0]: a model has either 'transforms' or a model 'file'"},
    // keys the importer keeps as they are, which would leave the poses between them undefined
    {"KeyBeyondItsClock", "animation", R"("far")", 1,
     "field models[0].animation: animation 'far' in rig.gltf: its duration is out of range"},
    {"KeyNotANumber", "animation", R"("broken")", 1,
     "field models[0].animation: animation 'broken' in rig.gltf: node 'a' has a position key that is not finite"},
    {"RotationKeyOfNoLength", "animation", R"("flat")", 1,
     "field models[0].animation: animation 'flat' in rig.gltf: node 'a' has a rotation key of length 0"},
};

class BadRigs : public SpringRig, public ::testing::WithParamInterface<BadRigCase> {};

TEST_P(BadRigs, AreOneLineNamingTheFileAndWhatIsWrong) {
  const BadRigCase& c = GetParam();
  WriteText(Path("notes.txt"), "not a model\n");
  WriteText(Path("notes.glb"), "not a model\n");
  WriteText(Path("short.gltf"), "metric{g");
  WriteText(Path("broken.gltf"), R"({"asset": quick3ds})");
  WriteText(Path("deep.gltf"), "{\"asset\": " + std::string(100000, '[') + std::string(100000, ']') + "}");
  WriteText(Path("huge.gltf"), "{");
  std::filesystem::resize_file(Path("huge.gltf"), (size_t{64} << 20) + 1);  // the rest zeros, sparse
  const float s = std::sqrt(0.5f);
  const float nan = std::nanf("");
  const std::vector<GltfNode> nodes{{"hips", -1}, {"a", 0}, {"b", 1}, {"tip", 2}};
  const std::vector<GltfAnimation> animations{{"still", {{0, "rotation", {0, 1}, {0, 0, 0, 1, 0, 0, 0, 1}}}},
                                              {"sway", {{0, "rotation", {0, 1}, {0, 0, 0, 1, 0, s, 0, s}}}},
                                              // its last key past any number of the importer's milliseconds
                                              {"far", {{1, "rotation", {0, 1e36f}, {0, 0, 0, 1, 0, s, 0, s}}}},
                                              {"broken", {{1, "translation", {0, 1}, {0, 1, 0, nan, 1, 0}}}},
                                              {"flat", {{1, "rotation", {0, 1}, {0, 0, 0, 1, 0, 0, 0, 0}}}}};
  WriteText(Path("rig.gltf"), GltfText(nodes, animations));
  const std::string glb = GlbBytes(ReadText(Path("rig.gltf")));
  for (const auto& [name, at] : {std::pair{"long.glb", 8}, std::pair{"chunk.glb", 12}}) {
    std::string damaged = glb;
    damaged.replace(static_cast<size_t>(at), 4, "\xf0\xff\xff\xff");
    WriteText(Path(name), damaged);
  }
  // the rig and its sway in a scene naming no nodes, the sway's channel without its node: nothing
  // in the file leads the importer to a node
  std::string keys;
  json intact = json::parse(GltfText(nodes, {animations[1]}, &keys)), text = json::parse(GltfText(nodes, {animations[1]}));
  for (json* file : {&intact, &text}) (*file)["scenes"][0].erase("nodes");
  json nameless = intact;
  for (json* file : {&nameless, &text}) (*file)["animations"][0]["channels"][0]["target"].erase("node");
  const std::string target = R"("target":)";
  std::string notUtf8 = intact.dump(), twice = intact.dump();
  notUtf8.replace(notUtf8.find(target), target.size(), "\"tar\xf2get\":");
  twice.replace(twice.find(target), target.size(), R"("target": {"path": "rotation"}, "target":)");
  for (const auto& [name, json] : {std::pair{"nameless.glb", nameless.dump()}, {"nameless.vrm", nameless.dump()},
                                   {"not_utf8.glb", notUtf8}, {"twice.glb", twice}})
    WriteText(Path(name), GlbBytes(json, keys));
  WriteText(Path("nameless.gltf"), text.dump(1));
  json scene = {{"models", {{{"name", "m"}, {"file", "rig.gltf"}, {"chains", {{{"name", "c"}, {"transforms", {"a", "b"}}}}}}}}};
  scene["models"][0][c.field] = json::parse(c.value);
  WriteText(Path("scene.json"), scene.dump(1));
  const ToolResult r = Run({"springbone", "scene.json"});
  EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
  EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err;
}

INSTANTIATE_TEST_SUITE_P(Cases, BadRigs, ::testing::ValuesIn(kBadRigs), CaseName());

// ---- the same swing at any frame rate ------------------------------------------------------------

// The sample's left and right strands over one second at 30, 60, 120 and 240 output frames per
// second with the default simulation rate: at the times all four share (every 30th of a second)
// the tails agree to 1e-5 m, where stepping once per frame puts them centimetres apart.
TEST_F(SpringRig, TheSwingIsTheSameAtAnyFrameRate) {
  const json sample = Sample();
  std::vector<std::vector<Row>> fixed, perFrame;
  for (const int fps : {30, 60, 120, 240}) {
    const std::string f = std::to_string(fps);
    fixed.push_back(RunScene("fixed" + f, sample, {"--fps", f, "--steps", f}));
    perFrame.push_back(RunScene("per_frame" + f, sample, {"--fps", f, "--steps", f, "--sim-rate", f}));
  }
  for (size_t k = 1; k < fixed.size(); ++k) {
    ASSERT_EQ(fixed[k].size(), (30u * (1u << k) + 1) * 8);
    EXPECT_LT(LargestDifference(fixed[0], fixed[k], 8, 1 << k), 1e-5) << (30 << k) << " fps";
  }
  // the left tip at 0.5 s: 5.3 cm behind its root at 30 steps per second, 1.8 at 240
  EXPECT_GT(LargestDifference(perFrame[0], perFrame[3], 8, 8), 0.02);
}

// At 50 and 144 frames per second, which 120 steps per second do not divide, each frame lies on
// the straight line between the two steps around its time.
TEST_F(SpringRig, FramesBetweenStepsLieBetweenThem) {
  const json sample = Sample();
  const std::vector<Row> steps = RunScene("steps", sample, {"--fps", "120", "--steps", "120", "--sim-rate", "120"});
  for (const int fps : {50, 144}) {
    const std::string f = std::to_string(fps);
    const std::vector<Row> frames = RunScene("frames" + f, sample, {"--fps", f, "--steps", f, "--sim-rate", "120"});
    ASSERT_EQ(frames.size(), (fps + 1) * 8u);
    double largest = 0;
    for (size_t i = 0; i < frames.size(); ++i) {
      const double at = (i / 8) * 120.0 / fps;  // in steps
      const size_t before = static_cast<size_t>(std::floor(at + 1e-9)), after = std::min<size_t>(before + 1, 120);
      const double w = at - before;
      const Row& a = steps[before * 8 + i % 8];
      const Row& b = steps[after * 8 + i % 8];
      largest = std::max(largest, Distance(frames[i].x, frames[i].y, frames[i].z, a.x + (b.x - a.x) * w, a.y + (b.y - a.y) * w,
                                           a.z + (b.z - a.z) * w));
    }
    EXPECT_LT(largest, 1e-5) << fps << " fps";
  }
}

TEST_F(SpringRig, SimulationRatesOutOfRangeAreUsageErrors) {
  WriteText(Path("scene.json"), Sample().dump());
  for (const char* rate : {"0", "-60", "10001", "nan", "inf", "fast"}) {
    const ToolResult r = Run({"springbone", "scene.json", "--sim-rate", rate});
    EXPECT_EQ(r.exitCode, 2) << rate << ": " << r.err;
    EXPECT_NE(r.err.find("--sim-rate"), std::string::npos) << r.err;
  }
  EXPECT_EQ(Run({"springbone", "scene.json", "--sim-rate", "10000", "--steps", "2"}).exitCode, 0);
  EXPECT_EQ(Run({"springbone", "scene.json", "--fps", "30", "--dt", "0.1"}).exitCode, 2);
  // more simulation steps than a run can count
  EXPECT_EQ(Run({"springbone", "scene.json", "--steps", "1000000", "--dt", "10", "--sim-rate", "10000"}).exitCode, 2);
}

// On a terminal a run shows how many of its steps are done, on standard error; otherwise nothing.
TEST_F(SpringRig, ALongRunShowsItsStepsOnATerminal) {
  if (!HasProgram("script")) GTEST_SKIP() << "no script(1) to give the run a terminal";
  WriteText(Path("scene.json"), Sample().dump());
  const ToolResult plain = Run({"springbone", "scene.json", "--steps", "300"});
  EXPECT_EQ(plain.exitCode, 0);
  EXPECT_EQ(plain.err, "");
  const std::string command = "cd '" + dir_.string() + "' && script -qec \"'" REREZ_TOOL_PATH
                              "' springbone scene.json --steps 300 -o terminal.csv\" /dev/null > screen.txt 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << ReadText(Path("screen.txt"));
  const std::string screen = ReadText(Path("screen.txt"));
  EXPECT_NE(screen.find("\rspringbone [##############################] 300/300 steps"), std::string::npos) << screen;
  EXPECT_NE(screen.find("150/300 steps"), std::string::npos) << screen;
  EXPECT_EQ(ReadText(Path("terminal.csv")), ReadText(Path("scene.trajectories.csv")));
}

// ---- wind ----------------------------------------------------------------------------------------

// A steady wind on the model is its external force; on every chain it is the same force added to
// each joint's gravity. Without motion the strands blow along the wind.
TEST_F(SpringRig, WindOnTheModelOrOnEveryChainIsTheSameForce) {
  json still = Sample();
  still.erase("motion");
  const json wind = {{"direction", {2, 0, 0}}, {"strength", 0.4}};
  json force = still, onModel = still, onChains = still;
  force["models"][0]["externalForce"] = {0.4, 0, 0};
  onModel["models"][0]["wind"] = wind;
  for (json& chain : onChains["models"][0]["chains"]) chain["wind"] = wind;
  const std::vector<Row> a = RunScene("force", force, {"--steps", "60"});
  const std::vector<Row> b = RunScene("on_model", onModel, {"--steps", "60"});
  const std::vector<Row> c = RunScene("on_chains", onChains, {"--steps", "60"});
  ASSERT_EQ(a.size(), 61u * 8);
  EXPECT_LT(LargestDifference(a, b, 8), 1e-6);
  EXPECT_LT(LargestDifference(a, c, 8), 1e-5);
  const std::vector<Row> calm = RunScene("calm", still, {"--steps", "60"});
  for (size_t i = a.size() - 8; i < a.size(); ++i) EXPECT_GT(a[i].x, calm[i].x + 0.001) << a[i].joint;
}

TEST_F(SpringRig, GustsAreTheSameForASeedAndOthersForAnother) {
  json scene = Sample();
  auto gusty = [&](int seed) {
    json s = scene;
    s["models"][0]["wind"] = {{"direction", {1, 0, 0}}, {"strength", 0.2}, {"gusts", {{"amplitude", 0.4}, {"period", 0.3}}},
                              {"seed", seed}};
    return s;
  };
  const std::vector<Row> a = RunScene("a", gusty(1), {"--steps", "90"});
  const std::vector<Row> again = RunScene("again", gusty(1), {"--steps", "90"});
  const std::vector<Row> other = RunScene("other", gusty(2), {"--steps", "90"});
  EXPECT_EQ(ReadText(Path("a.trajectories.csv")), ReadText(Path("again.trajectories.csv")));
  EXPECT_GT(LargestDifference(a, other, 8), 0.001);
}

}  // namespace
}  // namespace rerez::test
