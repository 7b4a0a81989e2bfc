// scene_file.h: spring-bone scene files: models, transforms, colliders, chains and motion.
//
//   {"models": [{"name", "externalForce": [x, y, z], "scaleForces": bool, "skipTransformWrite": bool,
//                "attachTo": a transform of an earlier model (optional),
//                "transforms": [{"name", "parent": name or null, "position", "rotation": [x, y, z, w],
//                                "scale"}],
//                or "file": a model file (beside the scene) whose nodes are the transforms,
//                   "animation": the name of one of its animations, played in a loop (optional),
//                   "springs": "file": the file's own colliders and chains first (optional),
//                "wind": {"direction", "strength", "gusts": {"amplitude", "period"}, "seed"},
//                "colliders": [{"name", "transform", "shape": "sphere" | "capsule" | "plane" |
//                               "sphereInside" | "capsuleInside", "offset", "tail" (capsules),
//                               "normal" (planes), "radius"}],
//                "chains": [{"name", "transforms": [root, ..., tip], "center": name or null,
//                            "colliders": [names], "joint": {"stiffness", "gravityPower",
//                            "gravityDir", "drag", "radius", "angleLimit": {"type": "none" | "cone" |
//                            "hinge" | "spherical", "angle1", "angle2", "spaceOffset"}},
//                            "joints": [one object per joint, its fields over "joint"],
//                            "wind": as the model's, on this chain alone}]}],
//    "motion": [{"model", "transform", "amplitude": [x, y, z], "period": seconds}]}
// Every transform of a chain but the tip is a joint; each is the parent of the next. Only "name",
// "transforms" (or "file") and "chains" (unless "springs") are required; the rest has defaults
// (identity, no force, no limit, no wind).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "rerez/rerez.h"
#include "tools/rerez/springbone/model_animation.h"
#include "tools/rerez/springbone/wind.h"

namespace rerez::tool {

struct SceneTransform {
  std::string name;
  int32_t parent = -1;  // index in the model's transforms, -1: a root (or the model's attachTo)
  float3 position{0, 0, 0};
  quaternion rotation{0, 0, 0, 1};
  float3 scale{1, 1, 1};
};

struct SceneCollider {
  std::string name;
  int32_t transform = 0;  // index in the model's transforms
  int32_t shape = REREZ_COLLIDER_SPHERE;
  float3 offset{0, 0, 0};
  float3 tail{0, 0, 0};  // capsule end, or the plane's normal
  float radius = 0;
};

struct SceneChain {
  std::string name;
  std::vector<int32_t> transforms;  // root .. tip, indices in the model's transforms
  int32_t center = -1;
  std::vector<int32_t> colliders;   // indices in the model's colliders
  std::vector<BlittableJointMutable> joints;  // the settings of each joint, root first
  Wind wind;  // added to the joints' gravity
};

struct SceneModel {
  std::string name;
  float3 externalForce{0, 0, 0};
  int32_t flags = 0;  // REREZ_MODEL_* bits
  int32_t attachToModel = -1;
  int32_t attachToTransform = -1;
  std::vector<SceneTransform> transforms;
  std::vector<SceneCollider> colliders;
  std::vector<SceneChain> chains;
  std::string file;             // the model file the transforms were read from, if any
  bool animated = false;        // whether animation plays
  ModelAnimation animation;     // tracks' nodes index transforms
  Wind wind;                    // added to externalForce
};

// the transform's local position moves by amplitude * sin(2 pi t / period) around its rest
struct SceneMotion {
  int32_t model = 0;
  int32_t transform = 0;
  float3 amplitude{0, 0, 0};
  float period = 1;
};

struct SceneDescription {
  std::string file;
  std::vector<SceneModel> models;
  std::vector<SceneMotion> motions;
};

// Reads and checks a scene; every error is a ToolError "FILE:LINE: field PATH: what is wrong".
SceneDescription ReadScene(const std::string& path);
SceneDescription ParseScene(const std::string& text, const std::string& fileName);

}  // namespace rerez::tool
