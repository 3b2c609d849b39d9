/*
 * Distance passes both sRGB colours through Seen for the chosen view, then through Lab, and takes
 * the straight-line distance between the two results. Seen and Lab each undo the sRGB curve with
 * Linear, because their matrices work on linear light. Seen ends with Gamma, so what it returns is
 * an sRGB colour again and Lab can take it as input.
 */
#pragma once
// Colours as people with red-green colour blindness see them (the simulation
// of Machado, Oliveira and Fernandes, 2009, at full severity), and the
// distance between two colours as seen (CIE76 delta E in CIELAB, D65).
#include <array>
#include <cmath>

namespace qf::vision {

using Rgb = std::array<float, 3>;  // sRGB, 0..1

enum class View { Normal, Protanope, Deuteranope };

inline float Linear(float c) { return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f); }
inline float Gamma(float c) {
  // A matrix row can leave 0..1: for a protanope, pure green gives red 1.052583 and pure red gives
  // blue -0.003882, which become 1 and 0 here.
  c = std::fmin(std::fmax(c, 0.0f), 1.0f);
  return c <= 0.0031308f ? c * 12.92f : 1.055f * std::pow(c, 1 / 2.4f) - 0.055f;
}

inline Rgb Seen(const Rgb& srgb, View view) {
  static constexpr float kProtan[3][3] = {
      {0.152286f, 1.052583f, -0.204868f}, {0.114503f, 0.786281f, 0.099216f}, {-0.003882f, -0.048116f, 1.051998f}};
  static constexpr float kDeutan[3][3] = {
      {0.367322f, 0.860646f, -0.227968f}, {0.280085f, 0.672501f, 0.047413f}, {-0.011820f, 0.042940f, 0.968881f}};
  if (view == View::Normal) return srgb;
  const auto& m = view == View::Protanope ? kProtan : kDeutan;
  const Rgb lin{Linear(srgb[0]), Linear(srgb[1]), Linear(srgb[2])};
  Rgb out{};
  for (int i = 0; i < 3; ++i) out[i] = Gamma(m[i][0] * lin[0] + m[i][1] * lin[1] + m[i][2] * lin[2]);
  return out;
}

inline std::array<float, 3> Lab(const Rgb& srgb) {
  const float r = Linear(srgb[0]), g = Linear(srgb[1]), b = Linear(srgb[2]);
  // Dividing by the white point brings white to x, y and z of about 1, hence L 100 with a and b
  // near 0.
  const float x = (0.4124f * r + 0.3576f * g + 0.1805f * b) / 0.95047f;
  const float y = 0.2126f * r + 0.7152f * g + 0.0722f * b;
  const float z = (0.0193f * r + 0.1192f * g + 0.9505f * b) / 1.08883f;
  // Near black a straight line replaces the cube root; at t = 0 it gives 16/116, which makes L
  // exactly 0.
  auto f = [](float t) { return t > 0.008856f ? std::cbrt(t) : 7.787f * t + 16.0f / 116.0f; };
  return {116 * f(y) - 16, 500 * (f(x) - f(y)), 200 * (f(y) - f(z))};
}

inline float Distance(const Rgb& a, const Rgb& b, View view) {
  const auto p = Lab(Seen(a, view)), q = Lab(Seen(b, view));
  return std::sqrt((p[0] - q[0]) * (p[0] - q[0]) + (p[1] - q[1]) * (p[1] - q[1]) + (p[2] - q[2]) * (p[2] - q[2]));
}

}  // namespace qf::vision
