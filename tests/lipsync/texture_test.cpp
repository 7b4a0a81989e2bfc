// texture_test.cpp: the phoneme strip and heatmap texture jobs against the double-precision reference.
#include <cmath>
#include <limits>
#include <ostream>
#include <vector>

#include "host/lipsync_jobs.h"
#include "tests/ref/texture_reference.h"
#include "tests/support/rerez_test.h"

namespace rerez::host {
inline std::ostream& operator<<(std::ostream& os, const Rgba& p) {
  return os << "(" << int{p.r} << ", " << int{p.g} << ", " << int{p.b} << ", " << int{p.a} << ")";
}
}  // namespace rerez::host

namespace rerez::test {
namespace {

using host::Rgba;

std::vector<Rgba> Bytes(const std::vector<PixelRgba32>& pixels) {
  std::vector<Rgba> bytes;
  for (PixelRgba32 p : pixels) bytes.push_back(host::BytesOf(p));
  return bytes;
}

// every channel within one step of the reference (a cosine 3.5 ulps off may cross a rounding edge),
// alpha exact
void ExpectPixelsNear(const std::vector<Rgba>& actual, const std::vector<Rgba>& expected) {
  ASSERT_EQ(actual.size(), expected.size());
  for (size_t i = 0; i < actual.size(); ++i) {
    const Rgba a = actual[i], e = expected[i];
    EXPECT_TRUE(std::abs(a.r - e.r) <= 1 && std::abs(a.g - e.g) <= 1 && std::abs(a.b - e.b) <= 1 && a.a == e.a)
        << "pixel " << i << " is " << a << ", the reference " << e;
  }
}

class HeatmapTexture : public PerBuild {
 protected:
  std::vector<Rgba> Run(const host::Heatmap& heatmap) {
    return Bytes(host::RunHeatmapTexture(TheHost(), build(), heatmap));
  }
};

struct RampCase {
  float value;
  Rgba pixel;
};

// the ramp's landmarks for minValue 0 and maxValue 1; values outside fold back
const RampCase kRampCases[] = {
    {0.0f, {128, 0, 128, 255}},   {0.25f, {34, 0, 128, 255}}, {0.75f, {255, 187, 0, 255}},
    {1.0f, {255, 0, 0, 255}},     {-0.25f, {34, 0, 128, 255}}, {1.25f, {255, 187, 0, 255}},
};

TEST_P(HeatmapTexture, RampLandmarksInEveryLaneAndInTheRemainder) {
  // 11 x 3 pixels: full vectors (4 or 8 lanes), some across a row's end, and a scalar remainder
  for (const RampCase& c : kRampCases) {
    host::Heatmap heatmap{11, 3, 0.0f, 1.0f, std::vector<float>(33, c.value)};
    for (const Rgba& p : Run(heatmap)) EXPECT_EQ(p, c.pixel) << "value " << c.value;
  }
}

TEST_P(HeatmapTexture, SweepMatchesTheReference) {
  // values across and beyond [minValue, maxValue]; widths around the vector boundaries
  for (int32_t width : {1, 3, 4, 5, 7, 8, 9, 17}) {
    host::Heatmap heatmap{width, 5, -2.0f, 3.0f, {}};
    for (int32_t i = 0; i < width * 5; ++i) heatmap.values.push_back(-3.1f + 0.0937f * static_cast<float>(i));
    ScratchTracking tracking;
    ExpectPixelsNear(Run(heatmap), ref::HeatmapPixels(heatmap));
    EXPECT_EQ(tracking.Stats().allocations, 0);
  }
}

TEST_P(HeatmapTexture, ZeroRangeIsHalfBlueEverywhere) {
  host::Heatmap heatmap{9, 2, 0.5f, 0.5f, {0.5f, 1, 2, -1, 0, 0.25f, 7, 0.5f, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}};
  for (const Rgba& p : Run(heatmap)) EXPECT_EQ(p, (Rgba{0, 0, 128, 255}));
}

TEST_P(HeatmapTexture, NoPixelWrittenWithoutRowsOrColumns) {
  for (auto [width, height] : {std::pair{0, 3}, std::pair{3, 0}}) {
    host::Heatmap heatmap{width, height, 0.0f, 1.0f, std::vector<float>(8, 0.5f), 8};
    for (PixelRgba32 p : host::RunHeatmapTexture(TheHost(), build(), heatmap)) EXPECT_EQ(p, host::kUnwrittenPixel);
  }
}

REREZ_INSTANTIATE_PER_BUILD(HeatmapTexture);

class PhonemeStripTexture : public PerBuild {
 protected:
  std::vector<Rgba> Run(const host::PhonemeStrip& strip) {
    return Bytes(host::RunPhonemeStripTexture(TheHost(), build(), strip));
  }
};

constexpr PaletteColor kRed{1, 0, 0, 1};
constexpr PaletteColor kGreen{0, 1, 0, 1};

TEST_P(PhonemeStripTexture, LevelBandIsCentredHalfARowPastTheMiddle) {
  // rows 0 to 3 have yn^2 = 1, 0.25, 0, 0.25 against the level 0.25
  host::PhonemeStrip strip{1, 4, 1, 1.0f, {kRed}, {1.0f}, {0.25f}};
  EXPECT_EQ(Run(strip), (std::vector<Rgba>{{255, 0, 0, 0}, {255, 0, 0, 255}, {255, 0, 0, 255}, {255, 0, 0, 255}}));
}

TEST_P(PhonemeStripTexture, ColourCarriesFromColumnToColumn) {
  host::PhonemeStrip strip{2, 1, 1, 0.5f, {kRed}, {1.0f, 1.0f}, {1.0f, 1.0f}};
  EXPECT_EQ(Run(strip), (std::vector<Rgba>{{128, 0, 0, 255}, {191, 0, 0, 255}}));
}

TEST_P(PhonemeStripTexture, WithoutPhonemesColumnsAreBlackInTheirBand) {
  host::PhonemeStrip strip{2, 4, 0, 1.0f, {}, {}, {0.0f, 2.0f}};
  const std::vector<Rgba> pixels = Run(strip);
  // column 0 (level 0) is opaque only on the middle row, where yn = 0; column 1 everywhere
  const std::vector<Rgba> expected = {{0, 0, 0, 0},   {0, 0, 0, 255}, {0, 0, 0, 0},   {0, 0, 0, 255},
                                      {0, 0, 0, 255}, {0, 0, 0, 255}, {0, 0, 0, 0},   {0, 0, 0, 255}};
  EXPECT_EQ(pixels, expected);
}

TEST_P(PhonemeStripTexture, ColoursRepeatWhenThereAreFewerThanWeights) {
  // weight 2 takes colour 0 again: red 0.25 + 0.5, green 0.125
  host::PhonemeStrip strip{1, 1, 3, 1.0f, {kRed, kGreen}, {0.25f, 0.125f, 0.5f}, {1.0f}};
  EXPECT_EQ(Run(strip), (std::vector<Rgba>{{191, 32, 0, 255}}));
}

TEST_P(PhonemeStripTexture, ChannelsRoundHalfToEven) {
  // weights whose single-precision products with 255 are exactly 2.5, 0.5 and 127.5: ties to even
  // give 2, 0 and 128, where rounding half away would give 3, 1, 128 and truncation 2, 0, 127
  constexpr PaletteColor kBlue{0, 0, 1, 1};
  host::PhonemeStrip strip{1, 1, 3, 1.0f, {kRed, kGreen, kBlue}, {0x1.414142p-7f, 0x1.010102p-9f, 0.5f}, {1.0f}};
  EXPECT_EQ(Run(strip), (std::vector<Rgba>{{2, 0, 128, 255}}));
}

TEST_P(PhonemeStripTexture, MixedStripsMatchTheReference) {
  // clamping above 1, negative mixes, a negative and a NaN level, rows on both sides of the band
  const std::vector<PaletteColor> colours = {kRed, kGreen, {0.2f, 0.4f, 0.9f, 0.0f}};
  host::PhonemeStrip narrow{9, 7, 3, 0.35f, colours, {}, {}};
  for (int32_t i = 0; i < 27; ++i) narrow.weights.push_back(std::sin(0.7f * static_cast<float>(i)) * 1.6f);
  narrow.volumes = {0.1f, 0.3f, -0.5f, 0.6f, 1.0f, std::numeric_limits<float>::quiet_NaN(), 0.05f, 0.8f, 2.0f};
  // 130 columns: the job draws 64 columns at a time, and the smoothing and the levels run on
  // across the block edges into a short last block
  host::PhonemeStrip wide{130, 5, 3, 0.35f, colours, {}, {}};
  for (int32_t i = 0; i < 390; ++i) wide.weights.push_back(std::sin(0.7f * static_cast<float>(i)) * 1.6f);
  for (int32_t x = 0; x < 130; ++x) wide.volumes.push_back(-0.2f + 0.011f * static_cast<float>(x));
  for (const host::PhonemeStrip* strip : {&narrow, &wide}) {
    SCOPED_TRACE(::testing::Message() << strip->width << " columns");
    ScratchTracking tracking;
    ExpectPixelsNear(Run(*strip), ref::PhonemeStripPixels(*strip));
    EXPECT_EQ(tracking.Stats().allocations, 0);
  }
}

TEST_P(PhonemeStripTexture, NoPixelWrittenWithoutRowsOrColumns) {
  for (auto [width, height] : {std::pair{0, 3}, std::pair{2, 0}}) {
    host::PhonemeStrip strip{width, height, 1, 1.0f, {kRed}, {1.0f, 1.0f}, {1.0f, 1.0f}, 6};
    for (PixelRgba32 p : host::RunPhonemeStripTexture(TheHost(), build(), strip)) EXPECT_EQ(p, host::kUnwrittenPixel);
  }
}

REREZ_INSTANTIATE_PER_BUILD(PhonemeStripTexture);

}  // namespace
}  // namespace rerez::test
