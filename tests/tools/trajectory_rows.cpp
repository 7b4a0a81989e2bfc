// trajectory_rows.cpp: CSV rows of a trajectories file split into cells.
#include "tests/tools/trajectory_rows.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "tests/tools/tool_runner.h"

namespace rerez::test {

std::vector<Row> ReadTrajectories(const std::filesystem::path& path) {
  std::istringstream in(ReadText(path));
  std::string line;
  std::getline(in, line);
  // A wrong header fails the test, but the rows are still read.
  EXPECT_EQ(line, "step,time,model,chain,joint,x,y,z");
  std::vector<Row> rows;
  while (std::getline(in, line)) {
    std::vector<std::string> cells;
    std::istringstream cellStream(line);
    // An empty last cell is not produced: "a,b," gives two cells, so a row lacking its z value
    // fails the count below.
    for (std::string cell; std::getline(cellStream, cell, ',');) cells.push_back(cell);
    if (cells.size() != 8) {
      ADD_FAILURE() << "bad row: " << line;
      continue;
    }
    // The model, cells[2], is left out of Row. Text that is not a number makes stoi or stod throw.
    rows.push_back(Row{std::stoi(cells[0]), std::stod(cells[1]), cells[3], cells[4], std::stod(cells[5]), std::stod(cells[6]),
                       std::stod(cells[7])});
  }
  return rows;
}

// Straight-line distance: from (0,0,0) to (1,2,2) it is sqrt(9) = 3.
double Distance(double ax, double ay, double az, double bx, double by, double bz) {
  return std::sqrt((ax - bx) * (ax - bx) + (ay - by) * (ay - by) + (az - bz) * (az - bz));
}

}  // namespace rerez::test
