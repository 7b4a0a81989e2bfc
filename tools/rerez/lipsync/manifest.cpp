// manifest.cpp: the manifest's header, rows and checks.
#include "tools/rerez/lipsync/manifest.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>

#include "tools/rerez/common/bounded_file.h"
#include "tools/rerez/common/located_json.h"
#include "tools/rerez/common/text_cells.h"
#include "tools/rerez/common/tool_error.h"

namespace rerez::tool {
namespace fs = std::filesystem;

// Reads a CSV of labelled recordings into entries in row order and throws a ToolError with path
// and line at the first problem. The first non-blank line must be the header, and column maps its
// cells to the fields for the rows after it. Blank lines are skipped but still counted, so line
// matches what an editor shows.
std::vector<ManifestEntry> ReadManifest(const std::string& path) {
  std::ifstream in = OpenInputFile(path, "a manifest");
  auto fail = [&](int line, const std::string& what) -> void {
    throw ToolError(path + ":" + std::to_string(line) + ": " + what);
  };
  const fs::path folder = fs::path(path).parent_path();
  constexpr std::array<const char*, 3> kColumns = {"file", "phoneme", "voice"};
  std::array<size_t, 3> column{};  // cell index of each of kColumns
  std::vector<ManifestEntry> entries;
  std::vector<std::string> cells;
  std::string text;
  int line = 0;
  bool header = true;
  while (std::getline(in, text)) {
    ++line;
    // Left in place, the mark would become part of the first header cell and its column would not
    // be found.
    if (line == 1 && text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);  // a byte order mark
    if (!text.empty() && text.back() == '\r') text.pop_back();
    if (text.find_first_not_of(" \t") == std::string::npos) continue;
    if (!SplitCsvRow(text, cells)) fail(line, "a quoted cell is not closed, or text follows its closing quote");
    if (header) {
      header = false;
      if (cells.size() != kColumns.size()) fail(line, "expected the columns file,phoneme,voice");
      // Columns may come in any order: voice,file,phoneme gives column 1, 2, 0. Three cells that
      // must hold three different names leave no room for duplicates.
      for (size_t c = 0; c < kColumns.size(); ++c) {
        size_t found = 0;
        while (found < cells.size() && cells[found] != kColumns[c]) ++found;
        if (found == cells.size()) fail(line, std::string("no column '") + kColumns[c] + "' (expected file,phoneme,voice)");
        column[c] = found;
      }
      continue;
    }
    if (cells.size() != kColumns.size())
      fail(line, "expected 3 cells (file,phoneme,voice), found " + std::to_string(cells.size()));
    ManifestEntry e{cells[column[0]], cells[column[1]], cells[column[2]], line};
    if (e.file.empty()) fail(line, "the file is empty");
    if (e.phoneme.empty()) fail(line, "the phoneme is empty");
    if (e.voice.empty()) fail(line, "the voice is empty");
    if (!IsUtf8(e.phoneme) || !IsUtf8(e.voice)) fail(line, "a phoneme or voice that is not valid UTF-8");
    // Relative paths start from the manifest's folder, not the working directory: a.wav in
    // data/list.csv becomes data/a.wav.
    if (fs::path(e.file).is_relative()) e.file = (folder / e.file).string();
    std::error_code error;
    // With an error code the check returns false instead of throwing, so a file system error is
    // also reported with its line.
    if (!fs::is_regular_file(e.file, error)) fail(line, "'" + e.file + "' does not exist or is not a file");
    entries.push_back(std::move(e));
  }
  // A file without any line leaves line at 0, hence the lower bound of 1.
  if (header) fail(std::max(line, 1), "the manifest is empty; expected the columns file,phoneme,voice");
  if (entries.empty()) fail(line, "the manifest lists no recording");
  return entries;
}

}  // namespace rerez::tool
