// vrm_springs.h: the spring bones a VRM avatar or another glTF file carries in its JSON, as the
// scene's colliders and chains.
//
// Both forms in use are read: extensions.VRMC_springBone (springs of joints from root to tip,
// colliders on nodes in collider groups) and extensions.VRM.secondaryAnimation (bone groups whose
// root bones swing with their whole subtrees, collider groups of spheres), the first when a file
// has both. Nodes are found by their index in the file, so names that several nodes bear do not
// matter.
#pragma once

#include <string>
#include <string_view>

#include "tools/rerez/springbone/scene_file.h"
#include "tools/rerez/springbone/scene_geometry.h"

namespace rerez::tool {

// Adds the colliders and chains of m.file to m, whose transforms are that file's nodes as
// ImportModel read them (and, for the bone groups' leaves, a tip of their own under each, added to
// the transforms); gltfJson is the glTF JSON ImportModel kept, attachPlace where the model hangs,
// as for the scene's checks. Every error is a ToolError on one line naming the file and the
// spring, joint or collider: "FILE:LINE: field PATH: what is wrong".
void AddFileSprings(SceneModel& m, std::string_view gltfJson, const WorldPlace* attachPlace);

// whether springbone's positional names a model file rather than a scene: .vrm, .glb or .gltf
bool IsSpringModelFile(const std::string& path);

// a scene of one model, named for the file's stem, with the file's nodes and spring bones
SceneDescription ModelFileScene(const std::string& path);

}  // namespace rerez::tool
