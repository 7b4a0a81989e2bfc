// springbone_avatar_test.cpp: an avatar's own spring bones, read from its glTF JSON in both forms
// (VRMC_springBone, VRM's secondaryAnimation), through the springbone command as a user runs it.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cmath>
#include <string>
#include <vector>

#include "tests/tools/gltf_writer.h"
#include "tests/tools/tool_runner.h"
#include "tests/tools/trajectory_rows.h"

namespace rerez::test {
namespace {

using nlohmann::json;

class SpringAvatar : public ToolTest {
 protected:
  // runs springbone on input with these options; its trajectories' text
  std::string Trajectories(const std::string& input, const std::string& output, const std::vector<std::string>& options = {}) {
    std::vector<std::string> arguments{"springbone", input, "-o", output};
    arguments.insert(arguments.end(), options.begin(), options.end());
    const ToolResult r = Run(arguments);
    EXPECT_EQ(r.exitCode, 0) << input << ": " << r.err;
    return ReadText(Path(output));
  }
};

// character.json's chains and colliders typed in, over the sample rig, with no wind
json TypedCharacter(bool animated) {
  json scene = json::parse(ReadText(SampleFile("character.json")));
  json& model = scene["models"][0];
  model.erase("wind");
  if (!animated) model.erase("animation");
  model["file"] = SampleFile("character.gltf");
  return scene;
}

// The same chains and colliders written as VRMC_springBone, the scene's settings joint by joint
// (its own defaults spelled out, which differ from the extension's), each collider in a group of
// its own
json SpringBoneOf(const json& model, const json& gltf) {
  auto node = [&](const std::string& name) {
    for (size_t i = 0; i < gltf["nodes"].size(); ++i)
      if (gltf["nodes"][i]["name"] == name) return i;
    ADD_FAILURE() << "no node " << name;
    return size_t{0};
  };
  json colliders = json::array(), groups = json::array(), springs = json::array();
  std::vector<std::string> colliderNames;
  for (const json& c : model["colliders"]) {
    json shape = {{"offset", c["offset"]}, {"radius", c.value("radius", 0.0)}};
    if (c["shape"] == "capsule") shape["tail"] = c["tail"];
    colliders.push_back({{"node", node(c["transform"])}, {"shape", {{c["shape"].get<std::string>(), shape}}}});
    groups.push_back({{"colliders", {groups.size()}}});
    colliderNames.push_back(c["name"]);
  }
  for (const json& chain : model["chains"]) {
    json joints = json::array();
    for (size_t k = 0; k < chain["transforms"].size(); ++k) {
      json j = {{"node", node(chain["transforms"][k])}};
      if (k + 1 < chain["transforms"].size()) {
        json settings = chain["joint"];
        if (chain.contains("joints")) settings.update(chain["joints"][k]);
        j["stiffness"] = settings.value("stiffness", 0.0);
        j["gravityPower"] = settings.value("gravityPower", 0.0);
        j["dragForce"] = settings.value("drag", 0.0);
        j["hitRadius"] = settings.value("radius", 0.0);
        if (settings.contains("angleLimit")) {
          const json& a = settings["angleLimit"];
          json limit = a["type"] == "spherical" ? json{{"pitch", a["angle1"]}, {"yaw", a["angle2"]}} : json{{"angle", a["angle1"]}};
          if (a.contains("spaceOffset")) limit["rotation"] = a["spaceOffset"];
          j["extensions"]["VRMC_springBone_limit"]["limit"][a["type"].get<std::string>()] = limit;
        }
      }
      joints.push_back(j);
    }
    json listed = json::array();
    for (const json& name : chain["colliders"])
      for (size_t i = 0; i < colliderNames.size(); ++i)
        if (colliderNames[i] == name) listed.push_back(i);
    springs.push_back({{"name", chain["name"]}, {"joints", joints}, {"colliderGroups", listed}});
  }
  return {{"colliders", colliders}, {"colliderGroups", groups}, {"springs", springs}};
}

// ---- the same swing as the scene typing the springs in -----------------------------------------

// The sample avatar (a binary glTF with a BIN chunk, made by make-character.py), run on its own and
// as a scene's model playing the rig's animation, and the same springs written into a .gltf's text
// as the scene's settings say: every row of each run, numbers included, is that of character.json's
// chains typed in. A plane from the extended colliders stops the ponytail in the .gltf and in the
// typed scene alike, and the joints' angle limits hold the strands as the head turns in both.
TEST_F(SpringAvatar, TheFilesSpringsSwingAsTheSameSpringsTypedIn) {
  const std::vector<std::string> options{"--fps", "30", "--steps", "45"};
  WriteText(Path("typed.json"), TypedCharacter(false).dump(1));
  WriteText(Path("typed_look.json"), TypedCharacter(true).dump(1));
  const std::string typed = Trajectories("typed.json", "typed.csv", options);
  const std::string typedLook = Trajectories("typed_look.json", "typed_look.csv", options);
  EXPECT_EQ(Trajectories(SampleFile("character.vrm"), "character.csv", options), typed);
  const json look = {{"models", {{{"name", "character"}, {"file", SampleFile("character.vrm")}, {"springs", "file"}, {"animation", "look"}}}}};
  WriteText(Path("look.json"), look.dump(1));
  EXPECT_EQ(Trajectories("look.json", "look.csv", options), typedLook);
  EXPECT_NE(typed, typedLook);

  json plane = TypedCharacter(false);
  json& model = plane["models"][0];
  model["name"] = "avatar";  // the model a file makes is named for it
  model["colliders"].push_back({{"name", "floor"}, {"transform", "hips"}, {"shape", "plane"}, {"offset", {0, 0.45, 0}},
                                {"normal", {0, 1, 0}}});
  model["chains"][0]["colliders"].push_back("floor");
  json gltf = json::parse(ReadText(SampleFile("character.gltf")));
  json springBone = SpringBoneOf(model, gltf);
  springBone["colliders"][3] = {{"node", 0},
                                {"shape", {{"sphere", {{"radius", 0.01}}}}},  // for readers without the extension
                                {"extensions",
                                 {{"VRMC_springBone_extended_collider",
                                   {{"shape", {{"plane", {{"offset", {0, 0.45, 0}}, {"normal", {0, 1, 0}}}}}}}}}}};
  gltf["extensions"]["VRMC_springBone"] = springBone;
  WriteText(Path("avatar.gltf"), gltf.dump(1));
  WriteText(Path("plane.json"), plane.dump(1));
  const std::string typedPlane = Trajectories("plane.json", "plane.csv", options);
  EXPECT_EQ(Trajectories("avatar.gltf", "avatar.csv", options), typedPlane);
  // the ponytail's tip rests on the plane, 1.4 above the ground, where it hung to 1.3 without it
  const std::vector<Row> rows = ReadTrajectories(Path("plane.csv"));
  const Row& tip = rows[rows.size() - 13 + 4];
  ASSERT_EQ(tip.joint, "ponytail_4");
  EXPECT_GT(tip.y, 1.39);

  // the strands limited, a cone turned a little about z and, joint by joint, hinges and pitches
  // and yaws, as the file's joints' limits and as the scene's
  json limited = TypedCharacter(true);
  json& chains = limited["models"][0]["chains"];
  chains[1]["joint"]["angleLimit"] = {{"type", "cone"}, {"angle1", 0.2}, {"spaceOffset", {0, 0, 0.0998, 0.995}}};
  chains[2]["joints"] = json::array();
  for (const char* type : {"hinge", "spherical", "spherical", "hinge"})
    chains[2]["joints"].push_back({{"angleLimit", {{"type", type}, {"angle1", 0.15}, {"angle2", 0.05}}}});
  json limitedGltf = json::parse(ReadText(SampleFile("character.gltf")));
  limitedGltf["extensions"]["VRMC_springBone"] = SpringBoneOf(limited["models"][0], limitedGltf);
  WriteText(Path("limited.gltf"), limitedGltf.dump(1));
  const json limitedFile = {{"models", {{{"name", "character"}, {"file", "limited.gltf"}, {"springs", "file"}, {"animation", "look"}}}}};
  WriteText(Path("limited_file.json"), limitedFile.dump(1));
  WriteText(Path("limited.json"), limited.dump(1));
  const std::string typedLimited = Trajectories("limited.json", "limited.csv", options);
  EXPECT_EQ(Trajectories("limited_file.json", "limited_file.csv", options), typedLimited);
  EXPECT_NE(typedLimited, typedLook) << "the limits hold the strands";
}

// A bone group of VRM's secondaryAnimation from a strand's root a: its subtree splits into chains
// down its lines of single children, a node with two (b) ending the chain that reaches it, so no
// chain hangs from another's joint: (a, b), (c, e) and (d), each leaf given a tip 0.07 beyond it
// along its bone; c and d bear one name. Its collider's offset and its gravity have z mirrored
// from the avatar's left-handed frame into glTF's. The run keeps within 1e-6 of the same rig typed
// in with the tips, the settings and z turned around by hand, and both the collider (behind the
// strand in the file's frame) and the gravity push every tail towards +z.
TEST_F(SpringAvatar, ABoneGroupSwingsItsWholeSubtreeInTheFilesFrame) {
  const std::vector<GltfNode> nodes{{"head", -1, {0, 1.5f, 0}}, {"a", 0, {0, -0.1f, 0}}, {"b", 1, {0, -0.1f, 0}},
                                    {"x", 2, {0, -0.1f, 0}},    {"e", 3, {0, -0.1f, 0}}, {"x", 2, {0.05f, -0.1f, 0}}};
  json gltf = json::parse(GltfText(nodes));
  gltf["extensions"]["VRM"]["secondaryAnimation"] = {
      {"boneGroups",
       {{{"comment", "hair"}, {"stiffiness", 0.5}, {"gravityPower", 0.8}, {"gravityDir", {{"x", 0}, {"y", -1}, {"z", -0.3}}},
         {"dragForce", 0.2}, {"center", -1}, {"hitRadius", 0.03}, {"bones", {1}}, {"colliderGroups", {0}}}}},
      {"colliderGroups", {{{"node", 0}, {"colliders", {{{"offset", {{"x", 0}, {"y", -0.2}, {"z", 0.04}}}, {"radius", 0.05}}}}}}}};
  WriteText(Path("avatar.vrm"), GlbBytes(gltf.dump()));

  const double tip = 0.07 / std::sqrt(0.05 * 0.05 + 0.1 * 0.1);
  const json joint = {{"stiffness", 0.5}, {"gravityPower", 0.8}, {"gravityDir", {0, -1, 0.3}}, {"drag", 0.2}, {"radius", 0.03}};
  const json typed = {
      {"models",
       {{{"name", "avatar"},
         {"transforms",
          {{{"name", "head"}, {"position", {0, 1.5, 0}}},
           {{"name", "a"}, {"parent", "head"}, {"position", {0, -0.1, 0}}},
           {{"name", "b"}, {"parent", "a"}, {"position", {0, -0.1, 0}}},
           {{"name", "c"}, {"parent", "b"}, {"position", {0, -0.1, 0}}},
           {{"name", "e"}, {"parent", "c"}, {"position", {0, -0.1, 0}}},
           {{"name", "e_tip"}, {"parent", "e"}, {"position", {0, -0.07, 0}}},
           {{"name", "d"}, {"parent", "b"}, {"position", {0.05, -0.1, 0}}},
           {{"name", "d_tip"}, {"parent", "d"}, {"position", {0.05 * tip, -0.1 * tip, 0}}}}},
         {"colliders", {{{"name", "k"}, {"transform", "head"}, {"shape", "sphere"}, {"offset", {0, -0.2, -0.04}}, {"radius", 0.05}}}},
         {"chains",
          {{{"name", "hair 0"}, {"transforms", {"a", "b"}}, {"colliders", {"k"}}, {"joint", joint}},
           {{"name", "hair 1"}, {"transforms", {"c", "e", "e_tip"}}, {"colliders", {"k"}}, {"joint", joint}},
           {{"name", "hair 2"}, {"transforms", {"d", "d_tip"}}, {"colliders", {"k"}}, {"joint", joint}}}}}}}};
  WriteText(Path("typed.json"), typed.dump(1));
  Trajectories("avatar.vrm", "avatar.csv", {"--steps", "60"});
  Trajectories("typed.json", "typed.csv", {"--steps", "60"});
  const std::vector<Row> file = ReadTrajectories(Path("avatar.csv")), byHand = ReadTrajectories(Path("typed.csv"));
  ASSERT_EQ(file.size(), 61u * 4);
  ASSERT_EQ(file.size(), byHand.size());
  const char* const joints[] = {"a", "x", "e", "x"};
  for (size_t i = 0; i < file.size(); ++i) {
    EXPECT_EQ(file[i].chain, byHand[i].chain) << i;
    EXPECT_EQ(file[i].joint, joints[i % 4]) << i;
    EXPECT_LT(Distance(file[i].x, file[i].y, file[i].z, byHand[i].x, byHand[i].y, byHand[i].z), 1e-6) << i;
  }
  for (size_t i = file.size() - 4; i < file.size(); ++i) EXPECT_GT(file[i].z, 0.005) << file[i].joint;
}

// ---- errors ----------------------------------------------------------------------------------------

struct BadAvatarCase {
  const char* name;
  int version;          // of the spring bones the avatar carries: 1 (VRMC_springBone) or 0
  const char* pointer;  // into the avatar's JSON, set to value (empty: the avatar as it is)
  const char* value;
  const char* scene;    // a scene naming avatar.vrm to run instead of the avatar itself (empty: none)
  const char* message;  // what the one line of standard error holds
};

const BadAvatarCase kBadAvatars[] = {
    {"NoSpringBones", 1, "/extensions", "{}", "",
     "avatar.vrm: the file has no spring bones (neither extensions.VRMC_springBone nor extensions.VRM.secondaryAnimation)"},
    {"JointNodeOutOfRange", 1, "/extensions/VRMC_springBone/springs/0/joints/1/node", "99", "",
     "field extensions.VRMC_springBone.springs[0].joints[1].node: node 99 is out of range: the file has 6 nodes"},
    {"JointNotAChildOfTheOneBefore", 1, "/extensions/VRMC_springBone/springs/0/joints/1/node", "4", "",
     "field extensions.VRMC_springBone.springs[0].joints[1].node: node 4 ('c') is not a child of the joint before it ('a')"},
    {"HitRadiusNegative", 1, "/extensions/VRMC_springBone/springs/0/joints/0/hitRadius", "-0.01", "",
     "field extensions.VRMC_springBone.springs[0].joints[0].hitRadius: must be 0 or more, found -0.01"},
    {"DragAboveOne", 1, "/extensions/VRMC_springBone/springs/0/joints/0/dragForce", "1.5", "",
     "field extensions.VRMC_springBone.springs[0].joints[0].dragForce: must be from 0 to 1"},
    {"OneJoint", 1, "/extensions/VRMC_springBone/springs/0/joints", R"([{"node": 1}])", "",
     "field extensions.VRMC_springBone.springs[0].joints: a spring needs at least a joint and its tip: two joints"},
    {"ColliderRadiusNegative", 1, "/extensions/VRMC_springBone/colliders/0/shape/sphere/radius", "-1", "",
     "field extensions.VRMC_springBone.colliders[0].shape.sphere.radius: must be 0 or more, found -1"},
    {"ColliderOfTwoShapes", 1, "/extensions/VRMC_springBone/colliders/0/shape/capsule", R"({"radius": 1})", "",
     "field extensions.VRMC_springBone.colliders[0].shape: a collider has one shape; found 'sphere' and 'capsule'"},
    {"ColliderNodeNotInTheScene", 1, "/extensions/VRMC_springBone/colliders/0/node", "5", "",
     "field extensions.VRMC_springBone.colliders[0].node: node 5 is not in the file's scene"},
    // the update steps springs side by side: none may read what another moves
    {"SpringHangsFromAnothersJoint", 1, "/extensions/VRMC_springBone/springs/1", R"({"joints": [{"node": 0}, {"node": 4}]})", "",
     "field extensions.VRMC_springBone.springs[0].joints[0].node: chain 's': its root 'a' hangs from 'hips', a joint of chain "
     "'spring 1'"},
    {"LimitOfTwoKinds", 1, "/extensions/VRMC_springBone/springs/0/joints/0/extensions",
     R"({"VRMC_springBone_limit": {"limit": {"cone": {"angle": 1}, "hinge": {"angle": 1}}}})", "",
     "field extensions.VRMC_springBone.springs[0].joints[0].extensions.VRMC_springBone_limit.limit: a joint has one limit; "
     "found 'cone' and 'hinge'"},
    {"LimitWithoutItsAngle", 1, "/extensions/VRMC_springBone/springs/0/joints/0/extensions",
     R"({"VRMC_springBone_limit": {"limit": {"spherical": {"pitch": 1}}}})", "",
     "field extensions.VRMC_springBone.springs[0].joints[0].extensions.VRMC_springBone_limit.limit.spherical: missing field 'yaw'"},
    {"ColliderIndexOutOfRange", 1, "/extensions/VRMC_springBone/colliderGroups/0/colliders/0", "7", "",
     "field extensions.VRMC_springBone.colliderGroups[0].colliders[0]: collider 7 is out of range: there are 1"},
    {"ColliderGroupOutOfRange", 1, "/extensions/VRMC_springBone/springs/0/colliderGroups/0", "3", "",
     "field extensions.VRMC_springBone.springs[0].colliderGroups[0]: collider group 3 is out of range: there are 1"},
    {"TwoSpringsMoveOneJoint", 1, "/extensions/VRMC_springBone/springs/1", R"({"joints": [{"node": 1}, {"node": 2}]})", "",
     "field extensions.VRMC_springBone.springs[1].joints[0].node: chain 'spring 1': 'a' is already a joint of chain 's'"},
    {"BoneOutOfRange", 0, "/extensions/VRM/secondaryAnimation/boneGroups/0/bones/0", "42", "",
     "field extensions.VRM.secondaryAnimation.boneGroups[0].bones[0]: node 42 is out of range: the file has 6 nodes"},
    {"BoneGroupsOverlap", 0, "/extensions/VRM/secondaryAnimation/boneGroups/1", R"({"bones": [2]})", "",
     "field extensions.VRM.secondaryAnimation.boneGroups[1].bones[0]: chain 'bone group 1 chain 0': 'b' is already a joint "
     "of chain 'bone group 0 chain 0'"},
    {"GroupColliderRadiusNegative", 0, "/extensions/VRM/secondaryAnimation/colliderGroups/0/colliders/0/radius", "-0.1", "",
     "field extensions.VRM.secondaryAnimation.colliderGroups[0].colliders[0].radius: must be 0 or more"},
    {"GroupColliderOnNoNode", 0, "/extensions/VRM/secondaryAnimation/colliderGroups/0/node", "-1", "",
     "field extensions.VRM.secondaryAnimation.colliderGroups[0].node: node -1 is out of range: the file has 6 nodes"},
    // in a scene: the error on its "springs" field holds the file's
    {"SceneModelWithoutSpringBones", 1, "/extensions", "{}",
     R"({"models": [{"name": "m", "file": "avatar.vrm", "springs": "file"}]})",
     "scene.json:1: field models[0].springs: avatar.vrm: the file has no spring bones"},
    {"SceneChainOnAJointOfTheFile", 1, "", "",
     R"({"models": [{"name": "m", "file": "avatar.vrm", "springs": "file", "chains": [{"name": "c", "transforms": ["b", "tip"]}]}]})",
     "field models[0].chains[0].transforms[0]: chain 'c': 'b' is already a joint of chain 's'"},
    {"SpringsOfNoFile", 1, "", "", R"({"models": [{"name": "m", "transforms": [{"name": "t"}], "springs": "file", "chains": []}]})",
     "field models[0].springs: only a model read from a file has spring bones of its own"},
    {"SpringsNotFromTheFile", 1, "", "", R"({"models": [{"name": "m", "file": "avatar.vrm", "springs": "scene"}]})",
     "field models[0].springs: expected \"file\": the spring bones of the model file"},
};

class BadAvatars : public SpringAvatar, public ::testing::WithParamInterface<BadAvatarCase> {};

TEST_P(BadAvatars, AreOneLineNamingTheFileTheIndexAndWhatIsWrong) {
  const BadAvatarCase& c = GetParam();
  // hips with a strand a, b, tip and a node c beside it, and a node in no scene
  json gltf = json::parse(GltfText({{"hips", -1}, {"a", 0, {0, -0.1f, 0}}, {"b", 1, {0, -0.1f, 0}}, {"tip", 2, {0, -0.1f, 0}},
                                    {"c", 0, {0.1f, 0, 0}}}));
  gltf["nodes"].push_back({{"name", "loose"}});
  if (c.version == 1)
    gltf["extensions"]["VRMC_springBone"] = json::parse(R"({
        "colliders": [{"node": 0, "shape": {"sphere": {"offset": [0, 0, 0], "radius": 0.1}}}],
        "colliderGroups": [{"colliders": [0]}],
        "springs": [{"name": "s", "joints": [{"node": 1, "hitRadius": 0.01}, {"node": 2}, {"node": 3}], "colliderGroups": [0]}]})");
  else
    gltf["extensions"]["VRM"]["secondaryAnimation"] = json::parse(R"({
        "boneGroups": [{"bones": [1], "colliderGroups": [0]}],
        "colliderGroups": [{"node": 0, "colliders": [{"offset": {"x": 0, "y": 0, "z": 0}, "radius": 0.1}]}]})");
  if (*c.pointer != '\0') gltf[json::json_pointer(c.pointer)] = json::parse(c.value);
  WriteText(Path("avatar.vrm"), GlbBytes(gltf.dump()));
  if (*c.scene != '\0') WriteText(Path("scene.json"), c.scene);
  const ToolResult r = Run({"springbone", *c.scene != '\0' ? "scene.json" : "avatar.vrm"});
  EXPECT_EQ(r.exitCode, 1) << r.err;
  EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err;
}

INSTANTIATE_TEST_SUITE_P(Cases, BadAvatars, ::testing::ValuesIn(kBadAvatars), CaseName());

}  // namespace
}  // namespace rerez::test
