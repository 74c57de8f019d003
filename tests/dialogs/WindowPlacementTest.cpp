// Where the stand-in's windows and the Calls window appear: with their frame
// wholly on the screen, beside the console where there is room, and otherwise
// clear of the buttons already on the screen.

#include "WindowPlacement.h"

#include <gtest/gtest.h>

QT_BEGIN_NAMESPACE
inline void PrintTo(const QRect& r, std::ostream* out) {
    *out << r.x() << "," << r.y() << " " << r.width() << "x" << r.height();
}
QT_END_NAMESPACE

namespace korvane::ui {
namespace {

// A console of 650 x 590 (frame) at the top left of a 1280 x 720 screen, its
// command buttons down the left and along the bottom.
PlacementRoom smallScreen() {
    PlacementRoom room;
    room.screen = QRect(0, 0, 1280, 720);
    room.console = QRect(0, 0, 650, 590);
    room.keepFree = {QRect(20, 60, 130, 430), QRect(20, 555, 620, 25)};
    return room;
}

struct PlacementCase {
    const char* name;
    PlacementRoom room;
    QSize frame;
    QRect expected; // empty: any place that keeps the rules
    bool buttonsCanStayFree = true;
};

class PlacementTest : public ::testing::TestWithParam<PlacementCase> {};

TEST_P(PlacementTest, KeepsTheFrameOnTheScreenAndTheButtonsFree) {
    const PlacementCase& c = GetParam();
    const QRect placed = placeFrame(c.frame, c.room);
    if (!c.expected.isEmpty()) {
        EXPECT_EQ(placed, c.expected);
    }
    EXPECT_TRUE(c.room.screen.contains(placed)) << "off the screen";
    EXPECT_EQ(placed.size(), c.frame.boundedTo(c.room.screen.size()));
    for (const QRect& button : c.room.keepFree) {
        EXPECT_TRUE(!c.buttonsCanStayFree || !placed.intersects(button)) << "covers a button";
    }
}

PlacementRoom withReader() {
    PlacementRoom room = smallScreen();
    room.windows = {QRect(658, 0, 380, 560)};
    room.keepFree.push_back(QRect(670, 60, 350, 400));
    return room;
}

int64_t hiddenButtonsOf(const QRect& frame, const PlacementRoom& room) {
    int64_t sum = 0;
    for (const QRect& button : room.keepFree)
        sum += frame.intersects(button) ? 1 : 0;
    return sum;
}

PlacementRoom consoleAtRight() {
    PlacementRoom room;
    room.screen = QRect(0, 0, 1366, 768);
    room.console = QRect(700, 100, 650, 590);
    return room;
}

PlacementRoom bigScreen() {
    PlacementRoom room = smallScreen();
    room.screen = QRect(0, 0, 1920, 1080);
    room.windows = {QRect(658, 0, 380, 560)};
    return room;
}

INSTANTIATE_TEST_SUITE_P(
    Placement, PlacementTest,
    ::testing::Values(
        // Room at the right: there, level with the console.
        PlacementCase{"Right", smallScreen(), QSize(380, 560), QRect(658, 0, 380, 560)},
        // More room at the left: there.
        PlacementCase{"Left", consoleAtRight(), QSize(380, 560), QRect(312, 100, 380, 560)},
        // Taller than the room beside the screen's top: moved up into it.
        PlacementCase{"ClampedUp", consoleAtRight(), QSize(380, 740), QRect(312, 28, 380, 740)},
        // Wider and taller than the screen: shrunk to it.
        PlacementCase{"Shrunk", smallScreen(), QSize(1500, 900), QRect(0, 0, 1280, 720), false},
        // No room beside the console or the reader: over the console's pages,
        // clear of its buttons and of the reader's.
        PlacementCase{"NoRoom", withReader(), QSize(400, 420), QRect()},
        // A big screen: below the console, wholly on the screen (the Calls window).
        PlacementCase{"Below", bigScreen(), QSize(790, 450), QRect(0, 598, 790, 450)}),
    [](const auto& param) { return std::string(param.param.name); });

// The Calls window may shrink: it does, rather than hide the buttons of the
// console or the reader's window.
TEST(Placement, AWindowThatMayShrinkLeavesEveryButtonFree) {
    const PlacementRoom room = withReader();
    const QSize calls(790, 450);
    EXPECT_GT(hiddenButtonsOf(placeFrame(calls, room), room), 0) << "no room at full size";
    const QRect placed = placeFrame(calls, room, calls / 2);
    EXPECT_TRUE(room.screen.contains(placed));
    EXPECT_EQ(hiddenButtonsOf(placed, room), 0)
        << placed.x() << "," << placed.y() << " " << placed.width() << "x" << placed.height();
    EXPECT_GE(placed.width(), calls.width() / 2);
    EXPECT_GE(placed.height(), calls.height() / 2);
}

// The window's own buttons are not put under the console, which comes to the
// front when clicked.
TEST(Placement, KeepsTheWindowsOwnButtonsOutFromUnderTheConsole) {
    PlacementRoom room = smallScreen();
    room.screen = QRect(0, 0, 900, 720);
    // Its buttons along its bottom edge.
    room.ownButtons = {QRect(10, 520, 200, 30)};
    const QRect placed = placeFrame(QSize(400, 560), room);
    EXPECT_TRUE(room.screen.contains(placed));
    EXPECT_FALSE(QRect(10, 520, 200, 30).translated(placed.topLeft()).intersects(room.console))
        << placed.x() << "," << placed.y();
}

} // namespace
} // namespace korvane::ui
