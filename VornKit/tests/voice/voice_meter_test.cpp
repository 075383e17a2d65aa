/*
 * Checks the numbers behind a row of voice bars. Samples give a level from 0 to 1 and, through a
 * 1,024-point transform, a set of frequency bands; targetsFor combines both with a clock into bar
 * heights, and the meter moves its bars towards them as time passes. The transform is compared
 * with a slow direct one, and the other expected values come from formulas written out in the
 * tests.
 */
#include "vornkit/voice/voice_meter.h"

#include "direct_dft.h"

#include <gtest/gtest.h>

#include <limits>
#include <random>

namespace VornKitTest {
namespace {

using VornKit::VoiceMeter;

// The fixed seed repeats the same samples on every run. Another standard library may spread the
// same bits differently, so tests should compare results with a reference rather than with stored
// numbers.
std::vector<float> noise(std::size_t n, unsigned seed) {
  std::mt19937 bits(seed);
  std::uniform_real_distribution<float> spread(-1, 1);
  std::vector<float> out(n);
  for (auto& sample : out) sample = spread(bits);
  return out;
}

std::vector<float> tone(std::size_t n, double hertz, double rate, double amplitude) {
  std::vector<float> out(n);
  for (std::size_t i = 0; i < n; ++i)
    out[i] = static_cast<float>(amplitude * std::sin(2 * std::numbers::pi * hertz * static_cast<double>(i) / rate));
  return out;
}

TEST(VoiceMeterTest, LevelInDecibelsFromMinus55ToMinus5) {
  struct Case {
    std::vector<float> samples;
    double level;
  } cases[] = {
      {{}, 0},
      {std::vector<float>(512, 0.0f), 0},
      {{1, -1, 1, -1}, 1},                                    // a full-scale square wave
      {std::vector<float>(64, std::pow(10.0f, -1.5f)), 0.5},  // −30 dBFS
      {std::vector<float>(64, std::pow(10.0f, -55 / 20.0f)), 0},
      {std::vector<float>(64, std::pow(10.0f, -60 / 20.0f)), 0},
      {std::vector<float>(64, std::pow(10.0f, -5 / 20.0f)), 1},
      {{-0.5f, 0.5f}, (20 * std::log10(0.5) + 55) / 50},
  };
  // In the non-empty rows all samples share one magnitude, so the level is (20 log10 of it + 55) /
  // 50, held to 0 to 1. For −30 dB that is 25 / 50 = 0.5. Silence gives 0, although its logarithm
  // has no finite value.
  for (const auto& c : cases) EXPECT_NEAR(VoiceMeter::levelOf(c.samples), c.level, 1e-5) << c.samples.size();
}

TEST(VoiceMeterTest, BandEdgesInBins) {
  struct Case {
    double rate;
    std::size_t band;
    VoiceMeter::Bins bins;
  } cases[] = {
      {16000, 0, {5, 6}},      {16000, 1, {6, 7}},     // neighbours share an edge bin
      {16000, 21, {415, 511}},                         // 8 kHz is bin 512: the last bin is 511
      {48000, 0, {1, 2}},      {48000, 1, {2, 2}},     // bin 2 alone
      {48000, 21, {138, 170}},                         // up to 8 kHz, not 24
      {161, 0, {508, 508}},    {161, 21, {511, 511}},  // just above the lowest rate
      {1e12, 0, {1, 1}},       {std::nan(""), 3, {511, 511}},
  };
  // Bin k lies at k × rate / 1024, so at 48 kHz bins are 46.875 Hz apart and bin 170 is the last
  // one under 8 kHz. Results stay within 1 to 511 even for an absurd or NaN rate, so they can
  // index the spectrum.
  for (const auto& c : cases) EXPECT_EQ(VoiceMeter::bins(c.band, c.rate), c.bins) << c.rate << " " << c.band;
}

TEST(VoiceMeterTest, TheTransformMatchesADirectTransform) {
  struct Case {
    std::vector<float> samples;
    double rate;
  } cases[] = {
      {noise(1024, 1), 48000},
      {noise(256, 2), 16000},   // 768 zeros after them
      {noise(3000, 3), 44100},  // the newest 1,024
      {tone(1024, 440, 48000, 0.3), 48000},
  };
  for (const auto& c : cases) {
    auto fast = VoiceMeter::spectrum(c.samples);
    auto slow = directSpectrum(c.samples);
    float peak = *std::max_element(slow.begin(), slow.end());
    // Both sides are divided by the same peak, so the tolerance is relative to the loudest bin.
    // Bin 0 is skipped, as no band uses it.
    for (std::size_t k = 1; k < fast.size(); ++k) ASSERT_NEAR(fast[k] / peak, slow[k] / peak, 1e-4) << "bin " << k;
    auto bands = VoiceMeter::bandsOf(c.samples, c.rate);
    // The slow spectrum goes through the same grouping, so a difference here comes from the
    // transform.
    auto reference = VoiceMeter::bandsFrom(slow, c.rate);
    for (std::size_t i = 0; i < bands.size(); ++i) EXPECT_NEAR(bands[i], reference[i], 1e-4) << "band " << i;
    EXPECT_EQ(*std::max_element(bands.begin(), bands.end()), 1.0);
  }
}

TEST(VoiceMeterTest, ATonePeaksInItsBand) {
  // 1 kHz at 16 kHz is bin 64.
  auto bands = VoiceMeter::bandsOf(tone(1024, 1000, 16000, 0.5), 16000);
  std::size_t loudest = std::max_element(bands.begin(), bands.end()) - bands.begin();
  auto [low, high] = VoiceMeter::bins(loudest, 16000);
  EXPECT_LE(low, 64u);
  EXPECT_GE(high, 64u);
}

TEST(VoiceMeterTest, NothingToReadGivesFlatBands) {
  auto samples = noise(1024, 4);
  // A rate must be finite and above 160 to give bands; 161 below is enough.
  for (double rate : {160.0, 100.0, 0.0, -48000.0, std::nan(""), std::numeric_limits<double>::infinity()})
    EXPECT_EQ(VoiceMeter::bandsOf(samples, rate), VoiceMeter::Bands{}) << rate;
  EXPECT_EQ(VoiceMeter::bandsOf({}, 48000), VoiceMeter::Bands{});
  EXPECT_EQ(VoiceMeter::bandsOf(std::vector<float>(1024, 0.0f), 48000), VoiceMeter::Bands{}) << "silence stays 0";
  EXPECT_NE(VoiceMeter::bandsOf(samples, 161), VoiceMeter::Bands{});
}

TEST(VoiceMeterTest, QuietBarsBreatheAndAVoiceMakesAMirroredRow) {
  VoiceMeter::Bands flat{};
  for (double t : {0.0, 0.6, 1.2, 1.8, 3.0}) {
    auto row = VoiceMeter::targetsFor(0.039, flat, t);
    // The quiet swing takes 2.4 seconds: a quarter in, at 0.6, it peaks at 0.10, and at 1.8 it is
    // lowest at 0.06. It applies to a level of 0.039 but no longer to 0.04.
    double swell = 0.08 + 0.02 * std::sin(t * 2 * std::numbers::pi / 2.4);
    for (double bar : row) EXPECT_DOUBLE_EQ(bar, swell) << t;
  }
  EXPECT_DOUBLE_EQ(VoiceMeter::targetsFor(0, flat, 0.6)[0], 0.10);
  EXPECT_DOUBLE_EQ(VoiceMeter::targetsFor(0, flat, 1.8)[0], 0.06);

  VoiceMeter::Bands bands{};
  bands.fill(1);
  auto row = VoiceMeter::targetsFor(0.8, bands, 0);
  EXPECT_DOUBLE_EQ(row[21], 0.8);
  EXPECT_DOUBLE_EQ(row[22], 0.8);
  // Bars 21 and 22 are the middle pair, and bar 22 + j mirrors bar 21 - j, so j runs to 21 for the
  // outermost bars, 0 and 43.
  for (std::size_t j = 1; j < 22; ++j) {
    EXPECT_DOUBLE_EQ(row[21 - j], row[22 + j]) << "mirrored";
    EXPECT_DOUBLE_EQ(row[22 + j], std::max(0.8 * VoiceMeter::envelope(j), 0.06)) << j;
  }
  auto low = VoiceMeter::targetsFor(0.04, flat, 0);
  EXPECT_DOUBLE_EQ(low[22], 0.06) << "never under 0.06";
  EXPECT_DOUBLE_EQ(low[43], 0.06);
  // Without band j the weight is 0.55.
  std::vector<double> two{0, 1};
  auto few = VoiceMeter::targetsFor(0.9, two, 0);
  EXPECT_DOUBLE_EQ(few[23], 0.9 * VoiceMeter::envelope(1));
  // Two bands cover j = 0 and 1, so bar 24, with j = 2, is the first to fall back on the fixed
  // weight.
  EXPECT_DOUBLE_EQ(few[24], std::max(0.9 * VoiceMeter::envelope(2) * 0.55, 0.06));
  EXPECT_DOUBLE_EQ(VoiceMeter::envelope(0), 1);
  EXPECT_NEAR(VoiceMeter::envelope(21), 0.156, 1e-3);
}

TEST(VoiceMeterTest, BarsRiseFastAndFallSlowly) {
  VoiceMeter meter;
  EXPECT_EQ(meter.heights, meter.targets);
  EXPECT_DOUBLE_EQ(meter.heights[0], 0.08);
  meter.hear(std::vector<float>(1024, 1.0f), 48000);  // loud and flat: level 1
  EXPECT_EQ(meter.level, 1);
  meter.advance(0, 0);
  EXPECT_DOUBLE_EQ(meter.heights[21], 0.08) << "no time, no move";
  meter.advance(0.04, 0);
  // A rising bar covers 1 - exp(-dt / 0.04) of its distance. One step of 0.04 takes it from 0.08
  // to about 0.66.
  EXPECT_NEAR(meter.heights[21], 0.08 + (1 - 0.08) * (1 - std::exp(-1.0)), 1e-12);
  // A huge step lands on the target without overshooting, since that share never passes 1.
  meter.advance(1e6, 0);
  for (std::size_t i = 0; i < VoiceMeter::bars; ++i) EXPECT_NEAR(meter.heights[i], meter.targets[i], 1e-12);

  meter.hear(std::vector<float>(1024, 0.0f), 48000);
  double before = meter.heights[21];
  meter.advance(0.14, 0.6);
  // Falling uses 0.14 in place of 0.04. The clock value 0.6 puts the quiet target at 0.10, so a
  // bar at 1 drops to about 0.43.
  EXPECT_NEAR(meter.heights[21], before + (0.10 - before) * (1 - std::exp(-1.0)), 1e-12);
}

}  // namespace
}  // namespace VornKitTest
