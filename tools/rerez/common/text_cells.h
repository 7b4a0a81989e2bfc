// text_cells.h: numbers and names as the cells of text files.
#pragma once

#include <string>

namespace rerez::tool {

// the shortest text that reads back as the same float ("0.1", "-inf", "nan")
std::string FloatText(float v);
// text as one CSV cell: in double quotes (and quotes doubled) when it holds a comma, quote or line
// break
std::string CsvCell(const std::string& text);

}  // namespace rerez::tool
