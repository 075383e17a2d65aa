#include "vornkit/voice/voice_meter.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>

namespace VornKit {

namespace {

constexpr std::size_t kHalf = VoiceMeter::binCount;  // the complex transform's size
constexpr double kLowest = 80;                       // hertz
constexpr double kHighest = 8000;

// The window and the transform's fixed factors, made once: a radix-2
// transform of the 512 complex values that the even and odd samples make,
// then the split that turns it into the real frame's 512 bins.
struct Tables {
  std::array<float, VoiceMeter::frameSize> window;
  std::array<float, kHalf / 2> cosines, sines;  // e^(−2πik/512)
  std::array<float, kHalf> splitCos, splitSin;  // e^(−2πik/1024)
  std::array<std::uint16_t, kHalf> reversed;

  Tables() {
    const double tau = 2 * std::numbers::pi;
    // A periodic Hann window; its scale is of no account (the bands are divided by their peak).
    for (std::size_t n = 0; n < window.size(); ++n)
      window[n] = static_cast<float>(0.5 * (1 - std::cos(tau * static_cast<double>(n) / VoiceMeter::frameSize)));
    for (std::size_t k = 0; k < cosines.size(); ++k) {
      cosines[k] = static_cast<float>(std::cos(tau * static_cast<double>(k) / kHalf));
      sines[k] = static_cast<float>(-std::sin(tau * static_cast<double>(k) / kHalf));
    }
    for (std::size_t k = 0; k < kHalf; ++k) {
      splitCos[k] = static_cast<float>(std::cos(tau * static_cast<double>(k) / VoiceMeter::frameSize));
      splitSin[k] = static_cast<float>(-std::sin(tau * static_cast<double>(k) / VoiceMeter::frameSize));
    }
    for (std::size_t k = 0; k < kHalf; ++k) {
      std::size_t r = 0;
      for (std::size_t bit = 1, high = kHalf >> 1; bit < kHalf; bit <<= 1, high >>= 1)
        if (k & bit) r |= high;
      reversed[k] = static_cast<std::uint16_t>(r);
    }
  }
};

const Tables& tables() {
  static const Tables made;
  return made;
}

}  // namespace

VoiceMeter::Spectrum VoiceMeter::spectrum(std::span<const float> samples) {
  const Tables& t = tables();
  std::array<float, frameSize> frame{};
  std::size_t n = std::min(samples.size(), frameSize);
  std::copy(samples.end() - static_cast<std::ptrdiff_t>(n), samples.end(), frame.begin());
  for (std::size_t i = 0; i < frameSize; ++i) frame[i] *= t.window[i];

  // Even samples as real parts, odd ones as imaginary parts, in bit-reversed order.
  std::array<float, kHalf> re, im;
  for (std::size_t k = 0; k < kHalf; ++k) {
    re[t.reversed[k]] = frame[2 * k];
    im[t.reversed[k]] = frame[2 * k + 1];
  }
  for (std::size_t length = 2; length <= kHalf; length <<= 1) {
    std::size_t half = length / 2, step = kHalf / length;
    for (std::size_t start = 0; start < kHalf; start += length)
      for (std::size_t j = 0; j < half; ++j) {
        float wr = t.cosines[j * step], wi = t.sines[j * step];
        std::size_t a = start + j, b = a + half;
        float vr = re[b] * wr - im[b] * wi, vi = re[b] * wi + im[b] * wr;
        re[b] = re[a] - vr;
        im[b] = im[a] - vi;
        re[a] += vr;
        im[a] += vi;
      }
  }

  // X[k] = E[k] + e^(−2πik/1024) O[k], with E and O the transforms of the
  // even and odd samples: E = (Z[k] + conj Z[512−k]) / 2, O = (Z[k] − conj Z[512−k]) / 2i.
  Spectrum magnitudes;
  for (std::size_t k = 0; k < kHalf; ++k) {
    std::size_t m = (kHalf - k) % kHalf;
    float er = 0.5f * (re[k] + re[m]), ei = 0.5f * (im[k] - im[m]);
    float odr = 0.5f * (im[k] + im[m]), odi = -0.5f * (re[k] - re[m]);
    float xr = er + t.splitCos[k] * odr - t.splitSin[k] * odi;
    float xi = ei + t.splitCos[k] * odi + t.splitSin[k] * odr;
    magnitudes[k] = std::sqrt(xr * xr + xi * xi);
  }
  return magnitudes;
}

VoiceMeter::Bins VoiceMeter::bins(std::size_t band, double sampleRate) {
  double top = std::min(sampleRate * 0.5, kHighest);
  double ratio = top / kLowest;
  double binWidth = sampleRate / frameSize;
  auto edge = [&](std::size_t i) {
    double bin = kLowest * std::pow(ratio, static_cast<double>(i) / bandCount) / binWidth;
    if (!(bin < binCount)) return binCount - 1;  // a rate that isn't a number lands here too
    return bin > 0 ? static_cast<std::size_t>(bin) : std::size_t{0};
  };
  std::size_t low = std::clamp<std::size_t>(edge(band), 1, binCount - 1);
  std::size_t high = std::clamp(edge(band + 1), low, binCount - 1);
  return {low, high};
}

VoiceMeter::Bands VoiceMeter::bandsFrom(const Spectrum& magnitudes, double sampleRate) {
  Bands out{};
  double peak = 0;
  for (std::size_t i = 0; i < bandCount; ++i) {
    auto [low, high] = bins(i, sampleRate);
    float sum = 0;
    for (std::size_t k = low; k <= high; ++k) sum += magnitudes[k];
    out[i] = sum / static_cast<float>(high - low + 1);
    peak = std::max(peak, out[i]);
  }
  if (peak > 0)
    for (auto& value : out) value /= peak;
  return out;
}

VoiceMeter::Bands VoiceMeter::bandsOf(std::span<const float> samples, double sampleRate) {
  // At 160 Hz or below the lowest band lies past the last bin.
  if (samples.empty() || !std::isfinite(sampleRate) || sampleRate <= 160) return Bands{};
  return bandsFrom(spectrum(samples), sampleRate);
}

double VoiceMeter::levelOf(std::span<const float> samples) {
  if (samples.empty()) return 0;
  double squares = 0;
  for (float sample : samples) squares += static_cast<double>(sample) * sample;
  float rms = static_cast<float>(std::sqrt(squares / static_cast<double>(samples.size())));
  if (!(rms > 0)) return 0;
  return std::clamp((20 * std::log10(static_cast<double>(rms)) + 55) / 50, 0.0, 1.0);
}

double VoiceMeter::envelope(std::size_t i) {
  double x = (static_cast<double>(i) / 21) / 0.45;
  return 0.15 + 0.85 * std::exp(-x * x);
}

VoiceMeter::Row VoiceMeter::targetsFor(double level, std::span<const double> bands, double time) {
  Row row{};
  if (level < 0.04) {
    // A slow swell, one breath every 2.4 seconds.
    row.fill(0.08 + 0.02 * std::sin(time * 2 * std::numbers::pi / 2.4));
    return row;
  }
  constexpr std::size_t half = bars / 2;
  std::array<double, half> side{};
  side[0] = std::max(level, 0.06);
  for (std::size_t j = 1; j < half; ++j) {
    double weight = 0.55 + (j < bands.size() ? 0.45 * bands[j] : 0);
    side[j] = std::max(level * envelope(j) * weight, 0.06);
  }
  // Mirrored: the level itself in the middle two bars, lower towards both ends.
  for (std::size_t j = 0; j < half; ++j) {
    row[half - 1 - j] = side[j];
    row[half + j] = side[j];
  }
  return row;
}

void VoiceMeter::hear(std::span<const float> samples, double sampleRate) {
  level = levelOf(samples);
  bands = bandsOf(samples, sampleRate);
}

void VoiceMeter::advance(double dt, double time) {
  targets = targetsFor(level, bands, time);
  for (std::size_t i = 0; i < bars; ++i) {
    double h = heights[i], goal = targets[i];
    double tau = h < goal ? 0.04 : 0.14;  // up fast, down slowly
    heights[i] = h + (goal - h) * (1 - std::exp(-dt / tau));
  }
}

}  // namespace VornKit
