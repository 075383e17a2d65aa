// The row of 44 bars that moves with the person's voice while they talk.
// `hear` turns a buffer of microphone samples into a loudness level and 22
// frequency bands (a 1,024-point spectrum of the newest samples, in
// logarithmic bands from 80 Hz up to 8 kHz, the loudest band 1); `advance`
// sets each bar's target from them and eases the shown heights towards the
// targets, fast up and slowly down; a quiet microphone makes the bars
// breathe instead. A value: the app's executable keeps one, feeds it each
// buffer and advances it once per drawn frame, on one thread.
//
//   meter.hear(samples, 48000);
//   meter.advance(1.0 / 60, now);
//   draw(meter.heights);
#pragma once

#include <array>
#include <cstddef>
#include <span>

namespace VornKit {

struct VoiceMeter {
  static constexpr std::size_t bars = 44;
  static constexpr std::size_t bandCount = 22;
  static constexpr std::size_t frameSize = 1024;
  static constexpr std::size_t binCount = frameSize / 2;

  using Spectrum = std::array<float, binCount>;  // bin k stands for k × rate / 1024 Hz
  using Bands = std::array<double, bandCount>;
  using Row = std::array<double, bars>;

  // The bins a band averages, both included.
  struct Bins {
    std::size_t low = 1;
    std::size_t high = 1;
    bool operator==(const Bins&) const = default;
  };

  Row heights = filled(0.08);
  Row targets = filled(0.08);
  double level = 0;  // 0 to 1
  Bands bands{};     // 0 to 1, the shape of the last spectrum

  // Samples from −1 to 1 at `sampleRate` hertz.
  void hear(std::span<const float> samples, double sampleRate);
  // `dt` seconds after the last call, at `time` seconds.
  void advance(double dt, double time);

  // 0 at −55 dBFS and below, 1 at −5 dBFS and above.
  static double levelOf(std::span<const float> samples);
  // All 0 when nothing can be read: no samples, or a rate not above 160 Hz.
  static Bands bandsOf(std::span<const float> samples, double sampleRate);
  static Row targetsFor(double level, std::span<const double> bands, double time);
  static double envelope(std::size_t i);

  // ---- the steps of bandsOf, for the tests and the benchmark ----
  // The newest 1,024 samples (zeros after fewer), Hann-windowed; the
  // magnitudes of their real transform, to a constant scale.
  static Spectrum spectrum(std::span<const float> samples);
  static Bins bins(std::size_t band, double sampleRate);
  // The bands of a spectrum, the loudest 1.
  static Bands bandsFrom(const Spectrum& magnitudes, double sampleRate);

 private:
  static constexpr Row filled(double value) {
    Row row{};
    row.fill(value);
    return row;
  }
};

}  // namespace VornKit
