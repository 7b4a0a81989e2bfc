// template_clustering.cpp: k-means++ seeding and Lloyd's iterations.
#include "tools/rerez/lipsync/template_clustering.h"

#include <algorithm>
#include <limits>
#include <random>

namespace rerez::tool {
namespace {

constexpr int kMaxIterations = 100;

double Distance2(const std::vector<double>& a, const std::vector<double>& b) {
  double d = 0;
  for (size_t i = 0; i < a.size(); ++i) d += (a[i] - b[i]) * (a[i] - b[i]);
  return d;
}

// uniform in [0, 1) from the generator's bits alone, the same on every platform
double Uniform(std::mt19937_64& random) { return static_cast<double>(random() >> 11) * 0x1.0p-53; }

}  // namespace

std::vector<Cluster> KMeans(const std::vector<std::vector<double>>& points, int k) {
  const size_t n = points.size();
  if (n == 0 || k < 1) return {};
  std::mt19937_64 random(20261219);

  // seeds: the first at random, each next one with a chance in proportion to its squared distance
  // to the nearest seed so far; none once every point sits on a seed
  std::vector<std::vector<double>> centres{points[static_cast<size_t>(Uniform(random) * static_cast<double>(n))]};
  std::vector<double> nearest(n);
  for (size_t i = 0; i < n; ++i) nearest[i] = Distance2(points[i], centres[0]);
  while (centres.size() < static_cast<size_t>(k)) {
    double total = 0;
    for (double d : nearest) total += d;
    if (!(total > 0)) break;
    double pick = Uniform(random) * total;
    size_t chosen = n - 1;
    for (size_t i = 0; i < n; ++i) {
      if (pick < nearest[i]) {
        chosen = i;
        break;
      }
      pick -= nearest[i];
    }
    if (!(nearest[chosen] > 0)) break;
    centres.push_back(points[chosen]);
    for (size_t i = 0; i < n; ++i) nearest[i] = std::min(nearest[i], Distance2(points[i], centres.back()));
  }

  const size_t c = centres.size(), dimension = points[0].size();
  std::vector<size_t> owner(n, c);
  for (int iteration = 0; iteration < kMaxIterations; ++iteration) {
    bool moved = false;
    for (size_t i = 0; i < n; ++i) {
      size_t best = 0;
      double bestDistance = std::numeric_limits<double>::infinity();
      for (size_t j = 0; j < c; ++j) {
        const double d = Distance2(points[i], centres[j]);
        if (d < bestDistance) best = j, bestDistance = d;
      }
      moved |= owner[i] != best;
      owner[i] = best;
    }
    if (!moved) break;
    std::vector<std::vector<double>> sums(c, std::vector<double>(dimension, 0.0));
    std::vector<int64_t> counts(c, 0);
    for (size_t i = 0; i < n; ++i) {
      for (size_t d = 0; d < dimension; ++d) sums[owner[i]][d] += points[i][d];
      ++counts[owner[i]];
    }
    // a centre left without points keeps its place; one still empty at the end is dropped
    for (size_t j = 0; j < c; ++j)
      if (counts[j] > 0)
        for (size_t d = 0; d < dimension; ++d) centres[j][d] = sums[j][d] / static_cast<double>(counts[j]);
  }

  std::vector<Cluster> clusters(c);
  for (size_t j = 0; j < c; ++j) clusters[j].centre.assign(dimension, 0.0);
  for (size_t i = 0; i < n; ++i) {
    for (size_t d = 0; d < dimension; ++d) clusters[owner[i]].centre[d] += points[i][d];
    ++clusters[owner[i]].members;
  }
  std::erase_if(clusters, [](const Cluster& cl) { return cl.members == 0; });
  for (Cluster& cl : clusters)
    for (double& v : cl.centre) v /= static_cast<double>(cl.members);
  std::stable_sort(clusters.begin(), clusters.end(), [](const Cluster& a, const Cluster& b) { return a.members > b.members; });
  return clusters;
}

}  // namespace rerez::tool
