// text_cells.cpp: shortest float texts, quoted CSV cells and CSV rows read back.
#include "tools/rerez/common/text_cells.h"

#include <charconv>

namespace rerez::tool {

std::string FloatText(float v) {
  char buffer[32];
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, v).ptr;
  return std::string(buffer, end);
}

std::string FixedText(double v, int decimals) {
  char buffer[400];
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::fixed, decimals).ptr;
  return std::string(buffer, end);
}

std::string CsvCell(const std::string& text) {
  if (text.find_first_of(",\"\n\r") == std::string::npos) return text;
  std::string quoted = "\"";
  for (char c : text) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
  return quoted + "\"";
}

bool SplitCsvRow(const std::string& line, std::vector<std::string>& cells) {
  cells.assign(1, std::string());
  for (size_t i = 0; i < line.size(); ++i) {
    if (line[i] == ',') {
      cells.emplace_back();
    } else if (line[i] == '"' && cells.back().empty()) {
      // a quoted cell runs to the next lone quote; a doubled quote is one quote
      for (++i;; ++i) {
        if (i >= line.size()) return false;
        if (line[i] != '"') cells.back() += line[i];
        else if (i + 1 < line.size() && line[i + 1] == '"') cells.back() += line[++i];
        else break;
      }
      if (i + 1 < line.size() && line[i + 1] != ',') return false;
    } else {
      cells.back() += line[i];
    }
  }
  return true;
}

}  // namespace rerez::tool
