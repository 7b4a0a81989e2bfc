// springbone_command.cpp: rerez springbone, a scene run through the spring-bone loop.
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "tools/rerez/commands.h"
#include "tools/rerez/common/build_option.h"
#include "tools/rerez/common/finite_range.h"
#include "tools/rerez/common/output_format.h"
#include "tools/rerez/common/output_paths.h"
#include "tools/rerez/common/progress_bar.h"
#include "tools/rerez/common/text_cells.h"
#include "tools/rerez/common/tool_error.h"
#include "tools/rerez/pictures/picture_file.h"
#include "tools/rerez/pictures/spring_animation.h"
#include "tools/rerez/pictures/spring_picture.h"
#include "tools/rerez/springbone/spring_run.h"
#include "tools/rerez/springbone/trajectories_writer.h"
#include "tools/rerez/springbone/vrm_springs.h"

namespace rerez::tool {
namespace {

// Registers the subcommand's options and, once they are parsed, turns them into a run request.
// Output paths, the step count and the animation request are checked before the scene is read, so
// a bad option fails before any simulation. Trajectory rows are written frame by frame during the
// run, while the picture and the animation are drawn after it, with the moments and the bounds
// gathered on the way.
struct SpringboneOptions {
  std::string scene;
  std::string output;
  std::string picture;
  std::string animation;
  int32_t steps = 120;
  double timeStep = 1.0 / 60.0;
  // 0 means not given, leaving timeStep in force; 50 would make the frame interval 0.02 s.
  double fps = 0;
  double simRate = kDefaultSimRate;
  int32_t moments = 5;
  std::string view = "z";
  BuildOption build;
};

int RunSpringbone(SpringboneOptions& o) {
  // A scene at dir/hair.json gets dir/hair.trajectories.csv.
  if (o.output.empty()) o.output = (std::filesystem::path(o.scene).parent_path() /
                                    (std::filesystem::path(o.scene).stem().string() + ".trajectories.csv")).string();
  CheckOutputForm({"springbone", ".csv"}, "-o", o.output);
  std::vector<std::string> outputs{o.output};
  if (!o.picture.empty()) CheckPictureExtension("--picture", o.picture), outputs.push_back(o.picture);
  if (!o.animation.empty()) outputs.push_back(o.animation);
  CheckOutputs({o.scene}, outputs);
  SpringRunRequest request;
  request.steps = o.steps;
  request.timeStep = o.fps > 0 ? 1.0 / o.fps : o.timeStep;
  request.simRate = o.simRate;
  // Kept as a double because the options' own limits allow far more than the count's range:
  // 1,000,000 frames of 10 s at 10,000 steps per second ask for 100,000,000,000 steps.
  const double simSteps = std::ceil(o.steps * request.timeStep * o.simRate);
  if (simSteps > std::numeric_limits<int32_t>::max())
    throw UsageError("--steps, --dt and --sim-rate ask for " + FloatText(static_cast<float>(simSteps)) +
                     " simulation steps; at most 2147483647");
  request.build = o.build.Get();
  request.moments = o.moments;
  request.horizontalAxis = o.view == "x" ? 0 : 2;
  if (!o.animation.empty()) CheckAnimationRequest(o.animation, request);
  const SceneDescription scene = IsSpringModelFile(o.scene) ? ModelFileScene(o.scene) : ReadScene(o.scene);
  SpringRun run;
  SpringBounds bounds;  // of every frame, for the animation's view
  WriteTextOutput(o.output, [&](std::ostream& out) {
    WriteTrajectoriesHeader(out);
    ProgressBar progress("springbone", o.steps, "steps");
    TrajectoriesWriter rows(scene);
    // The outer run is assigned only when the whole simulation returns, so the callback has to
    // read the progress from its argument.
    run = RunSpringScene(scene, request, [&](const SpringRun& sofar, int32_t step, const SpringState& state) {
      rows.WriteRows(sofar, step, state, out);
      // The view must fit every frame, yet the states are not all kept, so the bounds are gathered
      // here.
      if (!o.animation.empty()) bounds.Include(scene, state, request.horizontalAxis);
      progress.Set(step);
    });
  });
  if (!o.picture.empty()) DrawSpringPicture(scene, run, request, o.picture);
  if (!o.animation.empty()) WriteSpringAnimation(scene, request, bounds, run.joints, o.animation);
  return 0;
}

}  // namespace

Command AddSpringboneCommand(CLI::App& app) {
  // CLI11 keeps references to these fields and fills them during parsing, after this function has
  // returned; the returned callback shares ownership, so the options live until the command runs.
  auto o = std::make_shared<SpringboneOptions>();
  CLI::App* s = app.add_subcommand("springbone", "Run a spring-bone scene (or an avatar's own spring bones) and write the tails' trajectories");
  s->add_option("scene", o->scene, "Scene file (JSON), or a model file (.vrm, .glb, .gltf) run with its own spring bones")->required();
  s->add_option("-o,--output", o->output, "Trajectory CSV (- for standard output); default: beside the scene as NAME.trajectories.csv");
  s->add_option("--steps", o->steps, "Output frames to write after the rest pose")->check(CLI::Range(1, 1000000))->capture_default_str();
  // Kept so that --fps can exclude it: giving both is a parse error, so neither silently wins.
  CLI::Option* dt = s->add_option("--dt", o->timeStep, "Seconds between output frames")->check(FiniteRange(1e-6, 10.0))->capture_default_str();
  s->add_option("--fps", o->fps, "Output frames per second (instead of --dt)")->check(FiniteRange(0.1, 1e6))->excludes(dt);
  s->add_option("--sim-rate", o->simRate, "Simulation steps per second, whatever the output rate (above 0, at most 10000)")
      ->check(CLI::Validator(
          [](std::string& text) {
            // The lower end is open, which the inclusive CLI::Range cannot express. Text that is
            // not a number reads as 0 and is refused, and so is NaN, which fails both comparisons.
            const double rate = std::strtod(text.c_str(), nullptr);
            return rate > 0 && rate <= 10000 ? std::string() : "must be above 0 and at most 10000";
          },
          "(0, 10000]"))
      ->capture_default_str();
  s->add_option("--picture", o->picture, "Draw a side view of the chains at several moments into this PNG or SVG");
  s->add_option("--animation", o->animation,
                 "Write the run as an animated PNG, one frame per output frame at the output frame rate");
  s->add_option("--moments", o->moments, "Moments drawn in the picture")->check(CLI::Range(1, 64))->capture_default_str();
  s->add_option("--view", o->view, "Horizontal axis of the side view: z (looking along x) or x (looking along z)")
      ->check(CLI::IsMember({"x", "z"}))
      ->capture_default_str();
  o->build.Add(s);
  return {s, [o] { return RunSpringbone(*o); }};
}

}  // namespace rerez::tool
