// The gauge draws when its picture changes and only then: a conversion sets
// the position once per chunk, and each draw costs far more than a chunk.
// Checked on the stand-in backend, whose gauge reports a step count.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "ui/tests/fixture.h"

using namespace converter;

namespace ui::testing {
namespace {

struct GaugeCase {
  const char* name;
  std::int64_t low, high;  // given to SetProgressRange
  TGaugeSteps steps;       // how the backend's bar fills
  std::vector<std::int64_t> positions;
  std::vector<std::int32_t> drawn;  // the values the backend was asked to draw
};

std::ostream& operator<<(std::ostream& out, const GaugeCase& c) { return out << c.name; }

class GaugeDraws : public ::testing::TestWithParam<GaugeCase> {};

TEST_P(GaugeDraws, OnlyWhenThePictureChanges) {
  const GaugeCase& c = GetParam();
  TProgram program;
  program.Backend().SetGaugeSteps(c.steps);
  program.Dialog().SetProgressRange(c.low, c.high);
  program.Backend().ClearLog();
  std::vector<std::int32_t> drawn;
  for (const std::int64_t position : c.positions) {
    program.Dialog().SetProgressPosition(position);
    const TFakeWindow& gauge = program.Control(kIdGauge);
    // Whatever was skipped, the bar shows the picture of the stored position.
    std::int32_t low = 0, high = 0;
    program.Dialog().Gauge().GetRange(low, high);
    EXPECT_EQ(TGauge::PictureOf(low, high, c.steps, gauge.GaugeValue),
              TGauge::PictureOf(low, high, c.steps, program.Dialog().Gauge().GetValue()))
        << "after position " << position;
  }
  for (const std::string& line : program.Backend().LogOf("SetGaugeValue ")) {
    // Pushed as an lvalue: the sanitizer build annotates std::vector, and an
    // rvalue push of an int here would give GoogleTest's own (uninstrumented)
    // push of an int this file's annotated code, which ASan then reports.
    const int value = std::stoi(line.substr(line.rfind(' ') + 1));
    drawn.push_back(value);
  }
  EXPECT_EQ(drawn, c.drawn);
  EXPECT_TRUE(program.Backend().LogOf("SetGaugeRange").empty());
}

INSTANTIATE_TEST_SUITE_P(
    Table, GaugeDraws,
    ::testing::Values(
        // Fewer values than pixels: every change is a new picture; the same
        // value again is nothing.
        GaugeCase{"short range", 0, 100, {300, false, 1}, {1, 2, 2, 3, 50, 50, 100}, {1, 2, 3, 50, 100}},
        // 1000 values on 200 pixels: one picture per 5 values, the first
        // value above low on its own.
        GaugeCase{"long range", 0, 1000, {200, false, 1}, {1, 2, 3, 4, 5, 6, 9, 10, 14, 15}, {1, 5, 10, 15}},
        // Full is a picture of its own; so is empty.
        GaugeCase{"to full and back", 0, 1000, {200, false, 1}, {996, 999, 1000, 999, 3, 0, 0}, {996, 1000, 999, 3, 0}},
        // Clamped into the limits first.
        GaugeCase{"clamped", 10, 1000, {200, false, 1}, {5000, 1000, -7, 10}, {1000, 10}},
        // Limits that do not start at 0.
        GaugeCase{"offset limits", -500, 500, {20, false, 1}, {-499, -451, -450, -401, -400, 499, 500}, {-499, -450, -400, 499, 500}},
        // Rounded to the nearest pixel, as MulDiv rounds: a new pixel from
        // half of it on.
        GaugeCase{"rounded to the nearest", 0, 1000, {100, true, 1}, {1, 4, 5, 14, 15, 25}, {1, 5, 15, 25}},
        // Drawn in blocks of 18 pixels: a new picture per block; full is
        // the last block's picture.
        GaugeCase{"blocks", 0, 1000, {100, true, 18}, {1, 5, 100, 175, 185, 995, 1000}, {1, 5, 185, 995}},
        // Without a known length every change is drawn.
        GaugeCase{"unknown length", 0, 1000, {0, false, 1}, {1, 2, 2, 3}, {1, 2, 3}},
        // A 4 GiB source is scaled onto the gauge (by 2): 2^31 values on 600
        // pixels.
        GaugeCase{"4 GiB scaled", 0, 4294967295LL, {600, false, 1},
                  {1, 7158278, 7158279, 7158280, 14316556, 14316558, 4294967295LL},
                  {3579139, 3579140, 7158279, 2147483647}}));

// Random limits (to the ends of the gauge's range), bars and walks, back and
// forth: a draw exactly when the picture of the new position differs from
// the picture last drawn.
TEST(Gauge, DrawsExactlyWhenThePictureDiffers) {
  std::mt19937 random(11);
  const auto any = [&](std::int64_t from, std::int64_t to) {
    return std::uniform_int_distribution<std::int64_t>(from, to)(random);
  };
  constexpr std::int64_t kMin = INT32_MIN, kMax = INT32_MAX;
  for (int round = 0; round < 200; ++round) {
    std::int64_t low = round % 3 == 0 ? kMin : any(kMin, kMax - 1);
    std::int64_t high = round % 5 == 0 ? kMax : any(low + 1, std::min(kMax, low + any(1, 5000)));
    if (round % 7 == 0) high = any(low + 1, kMax);
    const TGaugeSteps steps{static_cast<int>(any(0, 700)), round % 2 == 0,
                            static_cast<int>(any(1, 20))};
    TProgram program;
    program.Backend().SetGaugeSteps(steps);
    program.Dialog().SetProgressRange(low, high);
    const auto g = [&](std::int64_t v) { return static_cast<std::int32_t>(v); };
    // The range keeps the position, clamped.
    std::int64_t position = program.Dialog().Gauge().GetValue();
    std::int64_t picture = TGauge::PictureOf(g(low), g(high), steps, g(position));
    for (int step = 0; step < 300; ++step) {
      const std::int64_t span = high - low;
      position = step % 10 == 9 ? any(low, high)
                                : std::clamp(position + any(-span / 50 - 1, span / 20 + 1), low, high);
      program.Backend().ClearLog();
      program.Dialog().SetProgressPosition(position);
      const std::int64_t now = TGauge::PictureOf(g(low), g(high), steps, g(position));
      const bool drew = !program.Backend().LogOf("SetGaugeValue ").empty();
      ASSERT_EQ(drew, now != picture) << "limits " << low << ".." << high << ", bar " << steps.Pixels
                                      << "/" << steps.Block << ", position " << position;
      picture = now;
    }
  }
}

TEST(Gauge, ARangeDrawsAnew) {
  TProgram program;
  program.Dialog().SetProgressRange(0, 1000);
  program.Dialog().SetProgressPosition(400);
  program.Backend().ClearLog();
  program.Dialog().SetProgressRange(0, 2000);  // the position stays: a new picture
  EXPECT_EQ(program.Backend().Log(),
            (std::vector<std::string>{"SetGaugeRange 104 0 2000", "SetGaugeValue 104 400"}));
  program.Backend().ClearLog();
  program.Dialog().SetProgressRange(0, 0);  // 0, 1: the position is clamped to 1
  EXPECT_EQ(program.Backend().Log(),
            (std::vector<std::string>{"SetGaugeRange 104 0 1", "SetGaugeValue 104 1"}));
}

// A conversion's worth of positions, in order: one draw per pixel, or per
// block, at most, and the last one full.
TEST(Gauge, AConversionDrawsOncePerStep) {
  const struct {
    TGaugeSteps steps;
    std::size_t most;
  } bars[] = {{{596, false, 1}, 597}, {{298, true, 18}, 18}};
  for (const auto& bar : bars) {
    TProgram program;
    program.Backend().SetGaugeSteps(bar.steps);
    const std::int64_t size = 256 << 20;
    program.Dialog().SetProgressRange(0, size);
    program.Backend().ClearLog();
    std::mt19937 random(5);
    std::int64_t total = 0;
    int calls = 0;
    while (total < size) {
      total = std::min(size, total + 700 + static_cast<std::int64_t>(random() % 3000));
      program.Dialog().SetProgressPosition(total);
      ++calls;
    }
    const std::vector<std::string> draws = program.Backend().LogOf("SetGaugeValue ");
    EXPECT_GT(calls, 100000);
    EXPECT_LE(draws.size(), bar.most);
    EXPECT_GE(draws.size(), bar.most - 2);
    ASSERT_FALSE(draws.empty());
    if (bar.steps.Block == 1) {
      EXPECT_EQ(draws.back(), "SetGaugeValue 104 " + std::to_string(size));
    }
  }
}

// While the position moves, the windows are let repaint, at a bounded rate.
TEST(Gauge, MovingLetsTheWindowsRepaint) {
  TProgram program;
  program.Dialog().SetProgressRange(0, 1 << 30);
  const auto start = std::chrono::steady_clock::now();
  auto elapsed = std::chrono::steady_clock::duration{};
  for (std::int32_t position = 1; elapsed < std::chrono::milliseconds(100); ++position) {
    program.Dialog().SetProgressPosition(position);
    elapsed = std::chrono::steady_clock::now() - start;
  }
  EXPECT_GE(program.Backend().Pumps(), 1);
  // At most one every 25 ms, however fast the positions come.
  EXPECT_LE(program.Backend().Pumps(), elapsed / std::chrono::milliseconds(25) + 1);
}

}  // namespace
}  // namespace ui::testing
