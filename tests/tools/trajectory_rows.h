// trajectory_rows.h: the rows of a springbone trajectories file, as the tests read them.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace rerez::test {

struct Row {
  int step;
  double time;
  std::string chain, joint;
  double x, y, z;
};

// every row of the file; a header other than the command's, or a row without 8 cells, fails the test
std::vector<Row> ReadTrajectories(const std::filesystem::path& path);

double Distance(double ax, double ay, double az, double bx, double by, double bz);

}  // namespace rerez::test
