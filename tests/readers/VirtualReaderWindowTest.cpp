// The virtual reader window: shown while a simulated reader is open, and its
// buttons reach the reader.

#include "VirtualReaderWindow.h"
#include "OposTestSupport.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

#include <gtest/gtest.h>

namespace korvane::opos::testing {
namespace {

template <typename T> T* child(QWidget* window, const char* name) {
    T* w = window->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
}

TEST(VirtualReaderWindow, FollowsTheOpenReaderAndDrivesIt) {
    // Power events reach the application only with PowerNotify on.
    ReaderCatalog catalog = builtinCatalog();
    catalog.readers[1].initialPowerNotify = OPOS_PN_ENABLED;
    Device d(catalog);
    VirtualReaderWindow* window = installVirtualReaderWindow(*d.simulated);
    ASSERT_NE(window, nullptr);
    EXPECT_FALSE(window->isVisible());
    d.ready("SimSecureTDES");
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->isWindow()) << "a window of its own";
    EXPECT_EQ(child<QLabel>(window, "reader")->text(), "SimSecureTDES");
    EXPECT_EQ(child<QLabel>(window, "ksn")->text(), "629949012C0000000000");
    EXPECT_EQ(child<QComboBox>(window, "cards")->count(),
              static_cast<int>(d.reader().deck().size()));

    ASSERT_TRUE(d.waitForEvents(1));
    EXPECT_EQ(d.sink.events[0].longs, std::vector<int32_t>{OPOS_SUE_POWER_ONLINE}) << "enabled";
    d.sink.events.clear();
    child<QPushButton>(window, "swipe")->click();
    ASSERT_TRUE(d.waitForEvents(1));
    EXPECT_EQ(d.sink.events[0].id, dispid::DataEvent);
    EXPECT_EQ(child<QLabel>(window, "ksn")->text(), "629949012C0000000001");

    d.msr.SetDataEventEnabled(true);
    child<QComboBox>(window, "trackError2")->setCurrentIndex(3); // parity
    child<QPushButton>(window, "badSwipe")->click();
    ASSERT_TRUE(d.waitForEvents(2));
    EXPECT_EQ(d.sink.events[1].longs[1], 203);

    child<QComboBox>(window, "statusCode")->setCurrentIndex(2); // off-line: a standard reader
    child<QPushButton>(window, "raiseStatus")->click();         // does not report it
    EXPECT_NE(window->lastMessage().indexOf(QStringLiteral("not raised")), -1);
    child<QComboBox>(window, "statusCode")->setCurrentIndex(3);
    child<QPushButton>(window, "raiseStatus")->click();
    ASSERT_TRUE(d.waitForEvents(3));
    EXPECT_EQ(d.sink.events[2].longs, std::vector<int32_t>{2004});

    child<QSpinBox>(window, "directIoNumber")->setValue(12);
    child<QSpinBox>(window, "directIoData")->setValue(-5);
    child<QLineEdit>(window, "directIoText")->setText(QStringLiteral("text"));
    child<QPushButton>(window, "raiseDirectIO")->click();
    ASSERT_TRUE(d.waitForEvents(4));
    EXPECT_EQ(d.sink.events[3].longs, (std::vector<int32_t>{12, -5}));
    EXPECT_EQ(d.sink.events[3].text, u"text");

    d.msr.SetDeviceEnabled(false);
    child<QPushButton>(window, "swipe")->click();
    EXPECT_NE(window->lastMessage().indexOf(QStringLiteral("not enabled")), -1);

    ASSERT_EQ(d.msr.Close(), OPOS_SUCCESS);
    EXPECT_FALSE(window->isVisible());
    d.control.reset(); // the window goes with its control and its readers
}

// Replies of any length leave the rows above them where they were, and a
// window the tester closed comes back while its reader is open.
TEST(VirtualReaderWindow, RepliesDoNotMoveTheRowsAndAClosedWindowComesBack) {
    Device d(builtinCatalog());
    VirtualReaderWindow* window = installVirtualReaderWindow(*d.simulated);
    EXPECT_FALSE(window->showAgain()) << "no reader open";
    d.ready("SimMSR");
    QApplication::processEvents();
    QPushButton* directIo = child<QPushButton>(window, "raiseDirectIO");
    const QPoint before = directIo->mapTo(window, QPoint(0, 0));
    const QSize size = window->size();
    d.msr.SetDeviceEnabled(false);
    child<QPushButton>(window, "raiseStatus")->click(); // the longest reply
    QApplication::processEvents();
    EXPECT_EQ(directIo->mapTo(window, QPoint(0, 0)), before);
    EXPECT_EQ(window->size(), size);

    window->close();
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(window->showAgain());
    EXPECT_TRUE(window->isVisible());
    ASSERT_EQ(d.msr.Close(), OPOS_SUCCESS);
    EXPECT_FALSE(window->showAgain());
    d.control.reset();
}

} // namespace
} // namespace korvane::opos::testing
