// The console on the stand-in control object with a built-in simulated reader.

#include "ControlFactory.h"
#include "MainDialog.h"
#include "SimulatedReaders.h"
#include "SimulatedSource.h"
#include "TestAnswerer.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <cstdio>

namespace korvane::testing {
namespace {

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

TEST(SimulatedReader, OpenClaimEnableSwipeAndClose) {
    QTemporaryDir dir;
    qputenv("XDG_CONFIG_HOME", dir.filePath("config").toLocal8Bit());
    qputenv("KORVANE_LOCK_DIR", dir.filePath("locks").toLocal8Bit());
    QDir().mkpath(dir.filePath("locks"));
    const QString oldCwd = QDir::currentPath();
    QDir::setCurrent(dir.path());
    {
        QFile names("Names.xml");
        ASSERT_TRUE(names.open(QIODevice::WriteOnly));
        names.write("<Names><Device name=\"SimMSR\" desc=\"Simulated reader\"/></Names>");
    }
    TestAnswerer answerer;
    opos::MsrControl made = opos::createMsrControl();
    auto& controlObject = made.control;
    {
        console::MainDialog dialog(controlObject.get());
        ASSERT_EQ(dialog.deviceList()->count(), 1);
        dialog.deviceList()->setCurrentIndex(0);
        ASSERT_EQ(dialog.deviceName(), "SimMSR");

        dialog.openCommand();
        ASSERT_TRUE(dialog.openedFlag()) << dialog.reportText();
        dialog.claimCommand();
        ASSERT_TRUE(dialog.claimedFlag()) << dialog.reportText();
        EXPECT_EQ(dialog.SetDeviceEnabled(true), 0);
        EXPECT_TRUE(contains(dialog.reportText(), "SetDeviceEnabled:\tSucceeded!"));

        readers::SimulatedReaders* msr = made.simulated;
        ASSERT_NE(msr, nullptr);
        ASSERT_NE(msr->current(), nullptr);
        msr->current()->swipe(0);
        QTRY_VERIFY(contains(dialog.reportText(), "DataEvent is received."));
        char expected[64];
        std::snprintf(expected, sizeof expected, "\tTrack1Data Length:\t0x%02X",
                      static_cast<unsigned>(dialog.control().GetTrack1Data().size()));
        EXPECT_TRUE(contains(dialog.reportText(), expected)) << dialog.reportText();

        dialog.closeCommand();
        EXPECT_FALSE(dialog.openedFlag());
        EXPECT_FALSE(dialog.refreshTimer()->isActive());
        EXPECT_TRUE(contains(dialog.reportText(), "Release:\tSucceeded!"));
        EXPECT_TRUE(contains(dialog.reportText(), "Close:\tSucceeded!"));
    }
    EXPECT_TRUE(answerer.messages.isEmpty()) << answerer.messages.join("; ").toStdString();
    controlObject.reset();
    QDir::setCurrent(oldCwd);
}

} // namespace
} // namespace korvane::testing
