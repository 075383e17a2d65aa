// The level meter's spectrum computed the slow and plain way, as the
// reference for its transform: the newest 1,024 samples (zeros after fewer)
// under a periodic Hann window, and the magnitude of each of the first 512
// bins summed term by term in double precision (the turns' sines and
// cosines from a table).
#pragma once

#include "vornkit/voice/voice_meter.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <span>
#include <utility>
#include <vector>

namespace VornKitTest {

inline VornKit::VoiceMeter::Spectrum directSpectrum(std::span<const float> samples) {
  constexpr std::size_t size = VornKit::VoiceMeter::frameSize;
  std::vector<double> frame(size, 0.0);
  std::size_t n = std::min(samples.size(), size);
  for (std::size_t i = 0; i < n; ++i) frame[i] = samples[samples.size() - n + i];
  const double tau = 2 * std::numbers::pi;
  for (std::size_t i = 0; i < size; ++i) frame[i] *= 0.5 * (1 - std::cos(tau * static_cast<double>(i) / size));
  static const auto table = [&] {
    std::pair<std::vector<double>, std::vector<double>> made;
    for (std::size_t i = 0; i < size; ++i) {
      made.first.push_back(std::cos(tau * static_cast<double>(i) / size));
      made.second.push_back(std::sin(tau * static_cast<double>(i) / size));
    }
    return made;
  }();
  const auto& [cosines, sines] = table;
  VornKit::VoiceMeter::Spectrum out{};
  for (std::size_t k = 0; k < out.size(); ++k) {
    double re = 0, im = 0;
    for (std::size_t t = 0; t < size; ++t) {
      std::size_t turn = (k * t) % size;
      re += frame[t] * cosines[turn];
      im -= frame[t] * sines[turn];
    }
    out[k] = static_cast<float>(std::hypot(re, im));
  }
  return out;
}

}  // namespace VornKitTest
