// The main dialog's growth: at the default size nothing moves; beyond it the
// chosen edges follow the window, and a smaller window counts as the default.

#include "AnchoredLayout.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>

namespace korvane::console {
namespace {

using A = AnchoredLayout;

struct PlaceCase {
    const char* what;
    unsigned follow;
    QSize growth;
    QRect expected;
};

class PlaceTest : public ::testing::TestWithParam<PlaceCase> {};

TEST_P(PlaceTest, EdgesFollowTheGrowth) {
    const QRect atDefault(10, 20, 100, 50);
    EXPECT_EQ(A::placed(atDefault, GetParam().follow, GetParam().growth), GetParam().expected)
        << GetParam().what;
}

INSTANTIATE_TEST_SUITE_P(
    Layout, PlaceTest,
    ::testing::Values(
        PlaceCase{"fixed", A::Fixed, {30, 40}, {10, 20, 100, 50}},
        PlaceCase{"no growth", A::GrowRight | A::GrowDown, {0, 0}, {10, 20, 100, 50}},
        PlaceCase{"grows right", A::GrowRight, {30, 40}, {10, 20, 130, 50}},
        PlaceCase{"grows both", A::GrowRight | A::GrowDown, {30, 40}, {10, 20, 130, 90}},
        PlaceCase{"moves down", A::MoveDown, {30, 40}, {10, 60, 100, 50}},
        PlaceCase{"moves to the corner", A::MoveDown | A::MoveRight, {30, 40}, {40, 60, 100, 50}}));

TEST(AnchoredLayout, ASmallerWindowKeepsTheDefaultPlaces) {
    QWidget window;
    auto* child = new QWidget(&window);
    child->setGeometry(5, 5, 20, 20);
    AnchoredLayout layout(QSize(200, 100));
    layout.add(child, A::GrowRight | A::MoveDown);
    layout.apply(QSize(150, 80));
    EXPECT_EQ(child->geometry(), QRect(5, 5, 20, 20));
    layout.apply(QSize(260, 110));
    EXPECT_EQ(child->geometry(), QRect(5, 15, 80, 20));
    layout.apply(QSize(200, 100));
    EXPECT_EQ(child->geometry(), QRect(5, 5, 20, 20));
}

} // namespace
} // namespace korvane::console
