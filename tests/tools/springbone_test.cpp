// springbone_test.cpp: the springbone command on the sample scene through each build.
//
// The trajectories keep every link's length and stay out of the collider, in world space also for
// a chain whose tails live in its centre's space.
#include <cmath>
#include <sstream>

#include "tests/support/float_compare.h"
#include "tests/support/rerez_test.h"
#include "tests/tools/tool_runner.h"
#include "tests/tools/trajectory_rows.h"
#include "tools/rerez/pictures/png_writer.h"

namespace rerez::test {
namespace {

namespace fs = std::filesystem;

class SpringboneCommand : public PerBuildToolTest {};

TEST_P(SpringboneCommand, TailsKeepTheirLinkLengthsAndStayOutOfTheSkull) {
  // the sample as it is, and with the left strand's tails kept in the space of the moving root
  std::string centred = ReadText(SampleFile("two_strands.json"));
  const std::string left = "\"name\": \"left\",";
  centred.replace(centred.find(left), left.size(), left + " \"center\": \"root\",");
  WriteText(dir_ / "plain.json", ReadText(SampleFile("two_strands.json")));
  WriteText(dir_ / "centred.json", centred);

  // the scene's rest links: 0.07 on the left, 0.06 on the right; the skull (radius 0.1) sits at
  // the head, 1.5 above the root, which moves along z by 0.2 sin(2 pi t / 1.6); tails are spheres
  // of 0.015
  constexpr int kSteps = 40;
  constexpr double kDt = 1.0 / 60;
  for (const char* scene : {"plain", "centred"}) {
    const ToolResult r = RunTool({"springbone", std::string(scene) + ".json", "--steps", std::to_string(kSteps), "--build",
                                  host::BuildName(build()), "--picture", std::string(scene) + ".png"},
                                 dir_);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::vector<Row> rows = ReadTrajectories(dir_ / (std::string(scene) + ".trajectories.csv"));
    ASSERT_EQ(rows.size(), static_cast<size_t>((kSteps + 1) * 8)) << "8 joints in every state";
    bool moved = false;
    for (size_t i = 0; i < rows.size(); ++i) {
      const Row& row = rows[i];
      const bool first = row.joint.back() == '0';
      const double link = row.chain == "left" ? 0.07 : 0.06;
      const double rootZ = row.step == 0 ? 0.0 : 0.2 * std::sin(2 * M_PI * row.step * kDt / 1.6);
      // the first joint's head hangs off the head at (+-0.04, 0.06, -0.11); later heads are the
      // previous joint's tail
      const double hx = first ? (row.chain == "left" ? 0.04 : -0.04) : rows[i - 1].x;
      const double hy = first ? 1.56 : rows[i - 1].y;
      const double hz = first ? rootZ - 0.11 : rows[i - 1].z;
      EXPECT_TRUE(Near(Distance(row.x, row.y, row.z, hx, hy, hz), link, 0, 2e-4))
          << scene << ", step " << row.step << ", " << row.joint;
      EXPECT_GE(Distance(row.x, row.y, row.z, 0, 1.5, rootZ), 0.115 - 2e-4) << scene << ", step " << row.step << ", " << row.joint;
      moved = moved || std::fabs(row.z - rows[i % 8].z) > 0.01;
    }
    EXPECT_TRUE(moved) << scene << ": the strands never swung";
    int32_t width = 0, height = 0;
    tool::ReadPng((dir_ / (std::string(scene) + ".png")).string(), width, height);
    EXPECT_GT(width, 100);
    EXPECT_GT(height, 100);
  }
}

REREZ_INSTANTIATE_PER_BUILD(SpringboneCommand);

// Scales the update job cannot hold in single precision: the tails' squared distances overflow in
// the first step. The run stops there and names the first joint gone wrong; no trajectories stay.
class NonFiniteRun : public ToolTest {};

TEST_F(NonFiniteRun, StopsAtTheFirstTailNamingChainJointAndStep) {
  std::string scene = ReadText(SampleFile("two_strands.json"));
  const std::string head = "\"position\": [0, 1.5, 0]}";
  scene.replace(scene.find(head), head.size(), "\"position\": [0, 1.5, 0], \"scale\": [1e30, 1e30, 1e30]}");
  WriteText(Path("huge.json"), scene);
  const ToolResult r = Run({"springbone", "huge.json"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err, "rerez: huge.json: chain 'left' of model 'character', joint 'hairL0': the tail is not finite after "
                   "simulation step 1 (0.016666668 s); the scene's scales, forces or motions are beyond single precision\n");
  EXPECT_FALSE(fs::exists(Path("huge.trajectories.csv")));
}

// A rope of 50,000 joints, far longer than any character's: reading the scene, sorting its
// transforms and forming their world matrices take time in proportion to its size, and nothing
// recurses down the chain (the stack overflowed here once). The rope hangs 0.01 per link below
// its root and barely moves in two steps.
class LongChain : public ToolTest {};

TEST_F(LongChain, FiftyThousandJointsRunInOnePass) {
  constexpr int kLinks = 50000, kSteps = 2;
  std::ostringstream scene;
  scene << R"({"models": [{"name": "rope", "transforms": [{"name": "root", "parent": null})";
  for (int k = 0; k <= kLinks; ++k) {
    scene << R"(, {"name": "t)" << k << R"(", "parent": ")";
    if (k == 0)
      scene << "root";
    else
      scene << "t" << k - 1;
    scene << R"(", "position": [0, -0.01, 0]})";
  }
  scene << R"(], "chains": [{"name": "c", "transforms": [)";
  for (int k = 0; k <= kLinks; ++k) scene << (k == 0 ? "" : ", ") << "\"t" << k << "\"";
  scene << R"(], "joint": {"stiffness": 1, "gravityPower": 0.1, "drag": 0.5}}]}]})";
  WriteText(Path("rope.json"), scene.str());

  const ToolResult r = Run({"springbone", "rope.json", "--steps", std::to_string(kSteps)});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::vector<Row> rows = ReadTrajectories(Path("rope.trajectories.csv"));
  ASSERT_EQ(rows.size(), static_cast<size_t>((kSteps + 1) * kLinks));
  const Row& tip = rows.back();
  EXPECT_EQ(tip.step, kSteps);
  EXPECT_TRUE(Near(tip.y, -0.01 * (kLinks + 1), 1e-3)) << tip.y;
  EXPECT_TRUE(Near(tip.x, 0, 0, 0.5)) << tip.x;
}

}  // namespace
}  // namespace rerez::test
