// view_command.cpp: rerez view, a timeline made into a page that plays it back with its mouth.
#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

#include "tools/rerez/commands.h"
#include "tools/rerez/common/output_format.h"
#include "tools/rerez/common/output_paths.h"
#include "tools/rerez/common/messages.h"
#include "tools/rerez/common/tool_error.h"
#include "tools/rerez/cues/cue_builder.h"
#include "tools/rerez/cues/cue_options.h"
#include "tools/rerez/cues/timeline_reader.h"
#include "tools/rerez/pictures/view_page.h"

namespace rerez::tool {
namespace {

namespace fs = std::filesystem;

struct ViewOptions {
  std::string timeline;
  std::string output;
  std::string sound;
  CueOptions cues;  // --mapping and the cue rules, as analyze --cues takes them
};

// The mouth cues of the timeline by --mapping and the rules. Without --mapping, a timeline whose
// phonemes the default mapping does not all know keeps the best phoneme of each frame instead.
PageTrack MakePageTrack(const ViewOptions& o, const Timeline& t) {
  const bool chosen = o.cues.options[0]->count() > 0;
  const CueRequest request = ResolveCueRules(o.cues, o.cues.dialogs.empty() ? 0 : 1);
  if (!chosen) {
    for (const std::string& p : t.phonemes)
      if (request.mapping.phonemes.count(p) == 0)
        return {BestPhonemeTrack(t), "the best phoneme of each voiced frame (--mapping " + o.cues.mapping + " knows no '" + p + "')"};
  }
  const CueTrack cues = BuildCueTrack(t, request.mapping, o.cues.rules, request.dialogs.empty() ? nullptr : &request.dialogs[0]);
  return {CueSegments(cues, request.mapping, t.phonemes), "the mouth cues of the " + request.mapping.name + " shapes"};
}

// the timeline's sound: --sound, else its source as written (relative to where analyze ran), else
// a file of that name beside the timeline
std::string FindSound(const ViewOptions& o, const Timeline& t) {
  if (!o.sound.empty()) return o.sound;
  std::error_code error;
  if (fs::is_regular_file(t.source, error)) return t.source;
  const fs::path beside = fs::path(o.timeline).parent_path() / fs::path(t.source).filename();
  if (fs::is_regular_file(beside, error)) return beside.string();
  return t.source;
}

// NAME.timeline.json -> NAME.html beside it
std::string DefaultPagePath(const std::string& timeline) {
  fs::path p(timeline);
  std::string stem = p.filename().string();
  for (const char* suffix : {".timeline.json", ".json"})
    if (stem.size() > std::string(suffix).size() && stem.ends_with(suffix)) {
      stem.resize(stem.size() - std::string(suffix).size());
      break;
    }
  return (p.parent_path() / (stem + ".html")).string();
}

int RunView(const ViewOptions& o) {
  const std::string page = o.output.empty() ? DefaultPagePath(o.timeline) : o.output;
  CheckOutputForm({"view", ".html"}, "-o", page);
  if (o.cues.dialogs.size() > 1) throw UsageError("--dialog: one file, the text of the timeline's line");
  std::vector<std::string> inputs{o.timeline};
  if (!o.sound.empty()) inputs.push_back(o.sound);
  inputs.insert(inputs.end(), o.cues.dialogs.begin(), o.cues.dialogs.end());
  if (NamesMappingFile(o.cues.mapping)) inputs.push_back(o.cues.mapping);
  CheckOutputs(inputs, {page});
  const Timeline timeline = ReadTimelineJson(o.timeline);
  const PageTrack track = MakePageTrack(o, timeline);
  const std::string soundPath = FindSound(o, timeline);
  std::optional<MonoAudio> audio;
  std::string note;
  try {
    // standard input is view's own, not the stream analyze read, and would be waited on at a terminal
    if (soundPath == "-" && o.sound.empty())
      throw ToolError("the timeline was analysed from standard input; give its sound with --sound FILE");
    audio = ReadMonoAudio(soundPath);
  } catch (const ToolError& e) {
    // the page still shows the timeline; it says why it is silent
    note = "No sound: " + std::string(e.what()) + " when this page was made.";
    Note("rerez view: " + std::string(e.what()) + "; the page has no sound");
  }
  const std::string html = MakeViewPage(timeline, audio ? &*audio : nullptr, note, track);
  WriteTextOutput(page, [&](std::ostream& out) { out << html; });
  return 0;
}

}  // namespace

Command AddViewCommand(CLI::App& app) {
  auto o = std::make_shared<ViewOptions>();
  CLI::App* v = app.add_subcommand("view", "Make a timeline into one self-contained HTML page that plays it back with a mouth");
  v->add_option("timeline", o->timeline, "Timeline made by analyze (JSON)")->required();
  v->add_option("-o,--output", o->output, "The page (HTML); default: beside the timeline as NAME.html");
  v->add_option("--sound", o->sound, "The sound file to embed; default: the timeline's source");
  AddCueRuleOptions(v, o->cues);
  v->get_option("--dialog")->description("Text of the timeline's line, for its pauses and closed lips");
  return {v, [o] { return RunView(*o); }};
}

}  // namespace rerez::tool
