// Doubles to 16.16 for test inputs and expected values. The name says what
// happens to a value between two 16.16 steps: FixTrunc drops the rest
// (toward zero, as a cast does), FixRound takes the nearer step (a half away
// from zero).
#pragma once

#include <cmath>

#include "ZTFixed.h"

constexpr ZTFixed FixTrunc(double v) { return static_cast<ZTFixed>(v * 65536.0); }
constexpr ZTFixed FixRound(double v) { return static_cast<ZTFixed>(std::lround(v * 65536.0)); }
