// text_cells.h: numbers and names as the cells of text files.
#pragma once

#include <string>
#include <vector>

namespace rerez::tool {

// the shortest text that reads back as the same float ("0.1", "-inf", "nan")
std::string FloatText(float v);
// v with this many decimals after a decimal point, whatever the locale ("3.10")
std::string FixedText(double v, int decimals);
// text as one CSV cell: in double quotes (and quotes doubled) when it holds a comma, quote or line
// break
std::string CsvCell(const std::string& text);
// One CSV line (without its line break) split into cells, quotes as CsvCell writes them; false
// when a quote is left open or stray text follows a closing one.
bool SplitCsvRow(const std::string& line, std::vector<std::string>& cells);

}  // namespace rerez::tool
