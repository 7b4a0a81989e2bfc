// trajectories_writer.cpp: one CSV row per joint and state.
#include "tools/rerez/springbone/trajectories_writer.h"

#include <charconv>
#include <ostream>

#include "tools/rerez/common/text_cells.h"

namespace rerez::tool {
namespace {

// std::to_chars ignores the locale and writes a float as the shortest text that reads back to the
// same value. 32 characters are enough for the int32_t and float values passed here.
template <class T>
void Append(std::string& text, T value) {
  char buffer[32];
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
  text.append(buffer, end);
}

}  // namespace

void WriteTrajectoriesHeader(std::ostream& out) { out << "step,time,model,chain,joint,x,y,z\n"; }

void TrajectoriesWriter::WriteRows(const SpringRun& run, int32_t step, const SpringState& state, std::ostream& out) {
  // The name cells are the same for every state, so they are built once, on the first call. The
  // joint count is the only sign of a change, so a writer must serve one run only.
  if (names_.size() != run.joints.size()) {
    names_.clear();
    for (const TrackedJoint& t : run.joints) {
      const SceneModel& model = scene_.models[static_cast<size_t>(t.model)];
      const SceneChain& chain = model.chains[static_cast<size_t>(t.chain)];
      const std::string& joint = model.transforms[static_cast<size_t>(chain.transforms[static_cast<size_t>(t.joint)])].name;
      // The commas at both ends are included, so a cell such as ",model,chain,joint," fits
      // straight between the time and x.
      std::string names(1, ',');
      for (const std::string* name : {&model.name, &chain.name, &joint}) {
        names += CsvCell(*name);
        names += ',';
      }
      names_.push_back(std::move(names));
    }
  }
  std::string prefix;
  Append(prefix, step);
  prefix += ',';
  prefix += FloatText(static_cast<float>(step * run.timeStep));
  // Clearing keeps the buffer's memory, so later states reuse it, and each state goes out in a
  // single write.
  text_.clear();
  for (size_t j = 0; j < run.joints.size(); ++j) {
    // Relies on state.tails being in the order of run.joints, with one entry per joint.
    const float3 p = state.tails[j];
    text_ += prefix;
    text_ += names_[j];
    Append(text_, p.x);
    text_ += ',';
    Append(text_, p.y);
    text_ += ',';
    Append(text_, p.z);
    text_ += '\n';
  }
  out.write(text_.data(), static_cast<std::streamsize>(text_.size()));
}

// Builds the names anew on each call, so it suits a single state; for a whole run, keep one
// TrajectoriesWriter.
void WriteTrajectoriesRows(const SceneDescription& scene, const SpringRun& run, int32_t step, const SpringState& state,
                           std::ostream& out) {
  TrajectoriesWriter(scene).WriteRows(run, step, state, out);
}

}  // namespace rerez::tool
