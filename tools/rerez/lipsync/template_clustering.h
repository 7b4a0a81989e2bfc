// template_clustering.h: k-means, which turns the frames of one phoneme into a few templates.
#pragma once

#include <cstdint>
#include <vector>

namespace rerez::tool {

struct Cluster {
  std::vector<double> centre;
  int64_t members = 0;
};

// Lloyd's k-means of points (each of the same dimension) into at most k clusters, seeded by
// k-means++ from a fixed seed, so the same points always give the same clusters. Fewer points
// than k give one cluster per distinct point. Clusters come largest first; none is empty.
std::vector<Cluster> KMeans(const std::vector<std::vector<double>>& points, int k);

}  // namespace rerez::tool
