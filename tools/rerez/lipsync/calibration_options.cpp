// calibration_options.cpp: --templates on a command line.
#include "tools/rerez/lipsync/calibration_options.h"

#include "tools/rerez/common/tool_error.h"

namespace rerez::tool {

// Registers --templates as text, because it takes a number or a word, and turns it into a
// TemplateCount when the command runs.
void TemplatesOption::Add(CLI::App* command) {
  command->add_option("--templates", text, "Templates per phoneme: k-means clusters of its frames (1 to 256), or 'voice' for one per voice")
      ->capture_default_str();
}

TemplateCount TemplatesOption::Get() const {
  TemplateCount t;
  if (text == "voice") {
    t.perVoice = true;
    return t;
  }
  size_t used = 0;
  int count = 0;
  try {
    count = std::stoi(text, &used);
  } catch (const std::exception&) {
    used = 0;
  }
  // used is how many characters stoi consumed: '8x' gives 1 of 2 and is refused. Text without a
  // number, or one too large for int, throws and ends here with used 0.
  if (used == 0 || used != text.size() || count < 1 || count > 256)
    throw UsageError("--templates '" + text + "': expected a count from 1 to 256 or 'voice'");
  t.clusters = count;
  return t;
}

}  // namespace rerez::tool
