// spring_animation.cpp: each state drawn with cairo into an image, moved into the animation as
// the run reaches it, so a long run is never held in memory.
#include "tools/rerez/pictures/spring_animation.h"

#include <cstdio>
#include <filesystem>
#include <ostream>

#include "tools/rerez/common/output_format.h"
#include "tools/rerez/common/output_paths.h"
#include "tools/rerez/common/tool_error.h"
#include "tools/rerez/pictures/animated_png.h"
#include "tools/rerez/pictures/picture_file.h"

namespace rerez::tool {

// Checks an animation request, then runs the scene and streams each state out as one PNG frame.
// The check stands apart from the writing, which does not repeat it. One layout, image and cairo
// context serve all frames, so the view and picture size stay fixed while only the drawing
// changes.
void CheckAnimationRequest(const std::string& path, const SpringRunRequest& request) {
  const std::string e = Extension(path);
  if (e != ".png" && e != ".apng")
    throw UsageError("--animation '" + path + "': an animation is written as an animated PNG, .png or .apng");
  // The rest pose is a frame too: 3599 steps just fit, 3600 do not.
  if (request.steps + 1 > kMaxAnimationFrames)
    throw UsageError("--animation: " + std::to_string(request.steps + 1) + " frames; an animation holds at most " +
                     std::to_string(kMaxAnimationFrames) + " (fewer --steps or a lower --fps)");
}

void WriteSpringAnimation(const SceneDescription& scene, const SpringRunRequest& request, const SpringBounds& bounds,
                          const std::vector<TrackedJoint>& joints, const std::string& path) {
  // the legend of the last frame's time, the longest
  const double legendWidth = SpringLegendWidth(scene, joints, {{nullptr, request.steps * request.timeStep, 1.0}});
  const SpringLayout layout = LayoutSpringView(bounds, request.horizontalAxis, 560, legendWidth, path);
  const std::string name = std::filesystem::path(scene.file).filename().string();
  WriteTextOutput(path, [&](std::ostream& out) {
    std::string description;
    AnimatedPngWriter animation(out, path, request.steps + 1, request.timeStep);
    cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_RGB24, layout.width, layout.height);
    cairo_t* cr = cairo_create(image);
    try {
      RunSpringScene(scene, request, [&](const SpringRun& run, int32_t step, const SpringState& state) {
        // The image still holds the frame before, so it is painted white first; DrawSpringView has
        // undone its clip, so this covers all of it.
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
        const std::string words =
            DrawSpringView(cr, layout, scene, run.joints, {{&state, step * request.timeStep, 1.0}}, 0);
        // The words name the moment and so differ from frame to frame; the first frame's are kept
        // for the whole file.
        if (step == 0) description = words;
        animation.AddFrame(PngBytes(image, path));
      });
      char frames[96];
      std::snprintf(frames, sizeof frames, "\nframes: %d of %.6g s", request.steps + 1, request.timeStep);
      // The texts come last because the description is known only once the run has drawn its first
      // frame.
      animation.Finish({PngText("Title", "Spring bones of " + name), PngText("Description", description + frames)});
    } catch (...) {
      cairo_destroy(cr);
      cairo_surface_destroy(image);
      throw;
    }
    cairo_destroy(cr);
    cairo_surface_destroy(image);
  });
}

}  // namespace rerez::tool
