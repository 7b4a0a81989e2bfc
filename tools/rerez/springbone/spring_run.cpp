// spring_run.cpp: the scene built in the host stand-in and run through the spring-bone loop.
//
// Each frame's world positions go to the caller as the run reaches it; only the picture's moments stay.
#include "tools/rerez/springbone/spring_run.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <utility>

#include "host/spring_loop.h"
#include "host/spring_scene.h"
#include "tools/rerez/common/text_cells.h"
#include "tools/rerez/common/tool_error.h"
#include "tools/rerez/springbone/fixed_rate_clock.h"
#include "tools/rerez/springbone/pose_blend.h"
#include "tools/rerez/springbone/scene_inputs.h"

namespace rerez::tool {
namespace {

// Turns a scene description into a host scene, steps it at the simulation rate and hands the
// caller one world-space state per output frame. Building records where each transform landed in
// the host's hierarchy, and those indices later tie the batch's tails to the described joints.
// Inputs for a step's end time are applied before the step and the tails are checked after it. The
// states of the last two steps are kept so that a frame between them can be blended.
float3 Point(const float4x4& m, float3 p) {
  return float3{m.c0.x * p.x + m.c1.x * p.y + m.c2.x * p.z + m.c3.x, m.c0.y * p.x + m.c1.y * p.y + m.c2.y * p.z + m.c3.y,
                m.c0.z * p.x + m.c1.z * p.y + m.c2.z * p.z + m.c3.z};
}

// Leaves out the translation column, so moving the matrix does not change a direction. The result
// keeps the matrix's scale and is not normalised.
float3 Direction(const float4x4& m, float3 d) {
  return float3{m.c0.x * d.x + m.c1.x * d.y + m.c2.x * d.z, m.c0.y * d.x + m.c1.y * d.y + m.c2.y * d.z,
                m.c0.z * d.x + m.c1.z * d.y + m.c2.z * d.z};
}

// A radius has to stay a single number under uneven scale, so the largest column length is taken:
// with axis scales 1, 2 and 1, a radius of 0.5 becomes 1.
float LongestAxis(const float4x4& m) {
  auto length = [](const float4& c) { return std::sqrt(c.x * c.x + c.y * c.y + c.z * c.z); };
  return std::max({length(m.c0), length(m.c1), length(m.c2)});
}

// what the tool needs to find its way back from the host's scene to the scene file
struct Mapping {
  std::vector<std::vector<int32_t>> hierarchyIndex;  // [model][transform of the file]
  std::vector<int32_t> batchSpring;                  // per tracked chain, in file order
};

Mapping BuildScene(const SceneDescription& description, host::SpringScene& scene) {
  Mapping map;
  for (const SceneModel& m : description.models) {
    const int32_t model = scene.AddModel(m.externalForce, m.flags);
    std::vector<host::SceneNode> nodes;
    for (const SceneTransform& t : m.transforms)
      nodes.push_back(host::SceneNode{t.parent, t.position, t.rotation, t.scale});
    // The model attached to must come earlier in the list, because its indices are looked up among
    // those already added; a later one would be out of range.
    const int32_t attachTo = m.attachToModel < 0
                                 ? -1
                                 : map.hierarchyIndex[static_cast<size_t>(m.attachToModel)][static_cast<size_t>(m.attachToTransform)];
    map.hierarchyIndex.push_back(scene.AddTransforms(model, nodes, attachTo));
    const std::vector<int32_t>& index = map.hierarchyIndex.back();
    for (const SceneChain& c : m.chains) {
      // each chain tests its own contiguous run of colliders, so every chain gets its own copies
      host::ChainDesc chain;
      // Read before this chain's copies are added, so it is the start of their run: a model's
      // first two chains, with 2 and 3 colliders, get starts 0 and 2.
      chain.firstCollider = static_cast<int32_t>(scene.model(model).colliders.size());
      chain.colliderCount = static_cast<int32_t>(c.colliders.size());
      for (int32_t k : c.colliders) {
        const SceneCollider& sc = m.colliders[static_cast<size_t>(k)];
        BlittableCollider shape{};
        shape.offset = sc.offset;
        shape.tail = sc.tail;
        shape.radius = sc.radius;
        shape.colliderType = static_cast<float>(sc.shape);
        scene.AddCollider(model, index[static_cast<size_t>(sc.transform)], shape);
      }
      // The last transform is kept out of the heads and goes in as the tip: 4 transforms give 3
      // heads, and so need 3 joint settings.
      for (size_t k = 0; k + 1 < c.transforms.size(); ++k) chain.heads.push_back(index[static_cast<size_t>(c.transforms[k])]);
      chain.tip = index[static_cast<size_t>(c.transforms.back())];
      chain.settings = c.joints;
      chain.center = c.center < 0 ? -1 : index[static_cast<size_t>(c.center)];
      scene.AddChain(model, chain);
    }
  }
  return map;
}

// the run stops at the first tail that is no longer a position, naming it
ToolError NonFiniteTail(const SceneDescription& description, const TrackedJoint& j, int64_t step, double time) {
  const SceneModel& model = description.models[static_cast<size_t>(j.model)];
  const SceneChain& chain = model.chains[static_cast<size_t>(j.chain)];
  const std::string& joint = model.transforms[static_cast<size_t>(chain.transforms[static_cast<size_t>(j.joint)])].name;
  return ToolError(description.file + ": chain '" + chain.name + "' of model '" + model.name + "', joint '" + joint +
                   "': the tail is not finite after simulation step " + std::to_string(step) + " (" + FloatText(static_cast<float>(time)) +
                   " s); the scene's scales, forces or motions are beyond single precision");
}

}  // namespace

SpringRun RunSpringScene(const SceneDescription& description, const SpringRunRequest& request,
                         const std::function<void(const SpringRun& run, int32_t step, const SpringState& state)>& onState) {
  const FixedRateClock clock(request.timeStep, request.simRate);
  host::Host host;
  host::SpringScene scene;
  const Mapping map = BuildScene(description, scene);
  host::SpringLoopOptions options;
  // The loop advances by the simulation interval, not the output interval, so changing the frame
  // rate changes how often states are sampled and not the step length.
  options.deltaTime = static_cast<float>(clock.stepTime());
  host::SpringLoop loop(scene, host.jobs(), host::SpringKernelsOf(host, request.build), options);
  const host::TransformHierarchy& hierarchy = scene.hierarchy();
  // Comes after the loop is built, because the inputs need the scene's batch already combined.
  const SceneInputs inputs(description, map.hierarchyIndex, scene);

  SpringRun run;
  run.timeStep = request.timeStep;
  run.simRate = request.simRate;
  // no more moments than output frames, so none is drawn twice
  const int32_t moments = std::max(1, std::min(request.moments, request.steps + 1));
  // 120 steps and 5 moments give frames 0, 30, 60, 90 and 120. A single moment takes the last
  // frame, which also avoids dividing by zero.
  for (int32_t k = 0; k < moments; ++k)
    run.momentSteps.push_back(moments == 1 ? request.steps
                                           : static_cast<int32_t>(std::llround(static_cast<double>(k) * request.steps / (moments - 1))));
  struct JointPlace {
    int32_t head, target, center;  // hierarchy indices; center -1 for world-space tails
    int32_t logic;                 // index in the batch's tail arrays
  };
  std::vector<JointPlace> places;
  // Counts chains across all models in the order BuildScene added them, which is the order the
  // batch's springs are indexed by here.
  int32_t spring = 0;
  for (size_t m = 0; m < description.models.size(); ++m) {
    const SceneModel& model = description.models[m];
    for (size_t c = 0; c < model.chains.size(); ++c, ++spring) {
      const SceneChain& chain = model.chains[c];
      const BlittableSpan span = loop.batch().springs[static_cast<size_t>(spring)].logicSpan;
      for (size_t k = 0; k + 1 < chain.transforms.size(); ++k) {
        // Joints and places grow together, so one index serves both, and also the heads and tails
        // of a state.
        run.joints.push_back(TrackedJoint{static_cast<int32_t>(m), static_cast<int32_t>(c), static_cast<int32_t>(k)});
        const std::vector<int32_t>& index = map.hierarchyIndex[m];
        places.push_back(JointPlace{index[static_cast<size_t>(chain.transforms[k])], index[static_cast<size_t>(chain.transforms[k + 1])],
                                    chain.center < 0 ? -1 : index[static_cast<size_t>(chain.center)],
                                    span.startIndex + static_cast<int32_t>(k)});
      }
    }
  }

  std::vector<int32_t> jointOfTail(loop.batch().currentTails.size(), 0);  // tail index -> index in run.joints
  for (size_t i = 0; i < places.size(); ++i) jointOfTail[static_cast<size_t>(places[i].logic)] = static_cast<int32_t>(i);

  // the world positions after the last step run (or at rest, before the first)
  auto capture = [&](SpringState& state) {
    // Tails are initialised as part of a step, so before the first one the next transform's
    // position stands in for the tail.
    const bool atRest = run.simSteps == 0;
    state.heads.clear();
    state.tails.clear();
    state.colliders.clear();
    for (const JointPlace& p : places) {
      const float4x4 head = hierarchy.LocalToWorld(p.head);
      state.heads.push_back(float3{head.c3.x, head.c3.y, head.c3.z});
      if (atRest) {
        const float4x4 target = hierarchy.LocalToWorld(p.target);
        state.tails.push_back(float3{target.c3.x, target.c3.y, target.c3.z});
      } else {
        const float3 tail = loop.batch().currentTails[static_cast<size_t>(p.logic)];
        // A chain with a centre keeps its tails in the centre's space, so they go through the
        // centre's current matrix to reach world space.
        state.tails.push_back(p.center < 0 ? tail : Point(hierarchy.LocalToWorld(p.center), tail));
      }
    }
    for (size_t m = 0; m < description.models.size(); ++m) {
      for (const SceneCollider& c : description.models[m].colliders) {
        const float4x4 w = hierarchy.LocalToWorld(map.hierarchyIndex[m][static_cast<size_t>(c.transform)]);
        const bool plane = c.shape == REREZ_COLLIDER_PLANE;
        state.colliders.push_back(ColliderPose{Point(w, c.offset), plane ? Direction(w, c.tail) : Point(w, c.tail), c.radius * LongestAxis(w)});
      }
    }
  };
  auto emit = [&](int32_t frame, const SpringState& state) {
    // The callback runs before the state is stored as a moment, so run.moments does not yet hold
    // the frame being reported.
    onState(run, frame, state);
    for (int32_t moment : run.momentSteps)
      if (moment == frame) run.moments.push_back(state);
  };

  // the states of the last two steps run, the later one in `later`
  SpringState earlier, later, frameState;
  capture(later);
  // Both start at rest, so a first frame that needs a single step blends from the rest state.
  earlier = later;
  emit(0, later);
  for (int32_t frame = 1; frame <= request.steps; ++frame) {
    const int64_t needed = clock.StepsFor(frame);
    // Runs no step when the steps already done cover the frame's time, as can happen when frames
    // come faster than steps; the two kept states are then used again with a new weight.
    while (run.simSteps < needed) {
      // Inputs are those of the time the step ends at, hence the +1: at 60 steps per second the
      // first step sees the state of 1/60 s.
      inputs.Apply(static_cast<double>(run.simSteps + 1) * clock.stepTime(), scene);
      const auto start = std::chrono::steady_clock::now();
      loop.Step();
      run.jobSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      ++run.simSteps;
      if (const int32_t joint = scene.FirstNonFiniteTail(); joint >= 0)
        throw NonFiniteTail(description, run.joints[static_cast<size_t>(jointOfTail[static_cast<size_t>(joint)])], run.simSteps,
                            static_cast<double>(run.simSteps) * clock.stepTime());
      // only the two steps around the frame's time are looked at
      if (run.simSteps + 1 >= needed) {
        // If a frame takes the run from step 2 to 5, step 3 is skipped and steps 4 and 5 end up in
        // earlier and later. Swapping instead of copying lets capture refill the older state's
        // vectors.
        std::swap(earlier, later);
        capture(later);
      }
    }
    const double weight = clock.Weight(frame);
    if (weight >= 1) {
      emit(frame, later);
    } else {
      BlendStates(earlier, later, weight, frameState);
      emit(frame, frameState);
    }
  }
  return run;
}

}  // namespace rerez::tool
