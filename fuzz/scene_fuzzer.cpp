// scene_fuzzer.cpp: any bytes as a scene file; a scene that reads is built in the host and run
// for a few steps. Errors are fine; crashes, hangs and reads outside the records are not.
#include <cstdint>
#include <string>

#include "tools/rerez/springbone/scene_file.h"
#include "tools/rerez/springbone/spring_run.h"

namespace {

// Scenes that name model files would have the importer read whatever paths the fuzzer invents
// (devices included), so such inputs are left out: "file" spelled out or through an escape.
bool NamesAFile(const std::string& text) {
  return text.find("file") != std::string::npos || text.find("\\u") != std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  if (NamesAFile(text)) return 0;
  rerez::tool::SceneDescription scene;
  try {
    scene = rerez::tool::ParseScene(text, "scene.json");
  } catch (const std::exception&) {
    return 0;
  }
  size_t joints = 0, transforms = 0;
  for (const rerez::tool::SceneModel& m : scene.models) {
    transforms += m.transforms.size();
    for (const rerez::tool::SceneChain& c : m.chains) joints += c.joints.size();
  }
  if (joints > 512 || transforms > 4096) return 0;  // a few loop steps, not a long simulation
  rerez::tool::SpringRunRequest request;
  request.steps = 3;
  request.moments = 2;
  try {
    rerez::tool::RunSpringScene(scene, request, [](const rerez::tool::SpringRun&, int32_t, const rerez::tool::SpringState&) {});
  } catch (const std::exception&) {
  }
  return 0;
}
