// The timing of the whole-program and clock tests. Every bound on a time
// that a test checks, and every time-out it waits with, is written for a
// plain Release build and multiplied by SLOWDOWN: the build sets it
// (ZENTRIK_TEST_SLOWDOWN, from CMake: 4 for the AddressSanitizer build, 30
// for the ThreadSanitizer one), and the margins of the bounds themselves are
// wide enough for a machine whose every core is busy.
#pragma once

#include <chrono>

constexpr int SLOWDOWN = ZENTRIK_TEST_SLOWDOWN;

// A bound or a time-out of `ms` in a Release build, for this build.
constexpr int scaled_ms(int ms) { return ms * SLOWDOWN; }
constexpr double scaled_ms(double ms) { return ms * SLOWDOWN; }

// The ms since `start`, to the microsecond.
inline double ms_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
      .count();
}
