// The pages in the real console over the stand-in control object: after a
// swipe of the first built-in card on each simulated reader every page shows
// that card, and the tester's changes reach the reader through the switches.

#include "CardDataPage.h"
#include "ControlFactory.h"
#include "ControlPage.h"
#include "DescriptionPage.h"
#include "MainDialog.h"
#include "ParsedDataPage.h"
#include "ReaderCatalog.h"
#include "SimulatedReaders.h"
#include "SimulatedSource.h"
#include "TestAnswerer.h"
#include "TrackControlPage.h"
#include "TrackDataPage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace korvane::testing {
namespace {

using console::MainDialog;

// The first card of the built-in deck as each reader shows it: the secure
// readers mask the account number and the discretionary data.
struct ReaderCase {
    const char* name;
    const char* track1;
    const char* track2;
    const char* accountNumber;
};

constexpr ReaderCase kReaders[] = {
    {"SimMSR", "B4111111111111111^TEST/CARD^3012101123400000000", "4111111111111111=30121011234",
     "4111111111111111"},
    {"SimSecureTDES", "B411111******1111^TEST/CARD^3012101************",
     "4111110000001111=30121010000", "411111******1111"},
    {"SimSecureAES", "B411111******1111^TEST/CARD^3012101************",
     "4111110000001111=30121010000", "411111******1111"},
};

template <class P> QString text(const MainDialog& dialog, int id) {
    return dialog.pages().page<P>()->template findChild<QLineEdit*>(QString::number(id))->text();
}
template <class P, class W> W* widget(const MainDialog& dialog, int id) {
    return dialog.pages().page<P>()->template findChild<W*>(QString::number(id));
}
bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

class SimulatedReaderPages : public ::testing::TestWithParam<ReaderCase> {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        qputenv("KORVANE_LOCK_DIR", m_dir.path().toLocal8Bit());
        m_oldCwd = QDir::currentPath();
        QDir::setCurrent(m_dir.path());
        QFile names("Names.xml");
        ASSERT_TRUE(names.open(QIODevice::WriteOnly));
        names.write("<Names><Device name=\"" + QByteArray(GetParam().name) +
                    "\" desc=\"Simulated\"/></Names>");
    }
    void TearDown() override { QDir::setCurrent(m_oldCwd); }

    QTemporaryDir m_dir;
    QString m_oldCwd;
    TestAnswerer answerer;
};

TEST_P(SimulatedReaderPages, SwipeShowsTheCard) {
    const ReaderCase& reader = GetParam();
    readers::ReaderCatalog catalog;
    catalog.readers = readers::builtinReaders();
    opos::MsrControl made = opos::createMsrControl(std::move(catalog));
    MainDialog dialog(made.control.get());
    dialog.deviceList()->setCurrentIndex(0);
    dialog.button(MainDialog::OpenId)->click();
    ASSERT_TRUE(dialog.openedFlag()) << dialog.reportText();
    EXPECT_EQ((widget<pages::TrackControlPage, QComboBox>(dialog, 1022)->currentText()),
              "MSR_TR_1_2");
    dialog.button(MainDialog::ClaimId)->click();

    // The tester enables the reader on the Control page.
    widget<pages::ControlPage, QCheckBox>(dialog, 1013)->click();
    EXPECT_TRUE(contains(dialog.reportText(), "SetDeviceEnabled:\tSucceeded!"));
    EXPECT_TRUE((widget<pages::ControlPage, QCheckBox>(dialog, 1013)->isChecked()));
    EXPECT_TRUE((widget<pages::ControlPage, QCheckBox>(dialog, 1011)->isChecked()));
    EXPECT_EQ(text<pages::ControlPage>(dialog, 1033), "IDLE");
    EXPECT_EQ(text<pages::DescriptionPage>(dialog, 1014), reader.name);

    ASSERT_NE(made.simulated->current(), nullptr);
    made.simulated->current()->swipe(0);
    QTRY_VERIFY_WITH_TIMEOUT(contains(dialog.reportText(), "DataEvent is received."), 5000);

    EXPECT_EQ(text<pages::TrackDataPage>(dialog, 1028), reader.track1);
    EXPECT_EQ(text<pages::TrackDataPage>(dialog, 1010), reader.track2);
    EXPECT_EQ(text<pages::ParsedDataPage>(dialog, 1029), reader.accountNumber);
    EXPECT_EQ(text<pages::ParsedDataPage>(dialog, 1010), "3012");
    EXPECT_EQ(text<pages::ParsedDataPage>(dialog, 1011), "CARD");
    EXPECT_EQ(text<pages::ParsedDataPage>(dialog, 1013), "TEST");
    EXPECT_EQ(text<pages::ParsedDataPage>(dialog, 1016), "101");
    EXPECT_EQ(text<pages::CardDataPage>(dialog, 1228), "BANK");
    auto* properties = widget<pages::CardDataPage, QComboBox>(dialog, 1219);
    QStringList entries;
    for (int i = 0; i < properties->count(); ++i)
        entries << properties->itemText(i);
    EXPECT_EQ(entries, (QStringList{"AccountNumber", "ExpirationDate", "FirstName", "MiddleInitial",
                                    "ServiceCode", "Suffix", "Surname", "Title"}));

    // A property's value comes from the reader.
    properties->setCurrentIndex(0);
    widget<pages::CardDataPage, QPushButton>(dialog, 1217)->click();
    EXPECT_EQ(text<pages::CardDataPage>(dialog, 1015), reader.accountNumber);
    EXPECT_TRUE(contains(dialog.reportText(), "retrieveCardProperty:\tSucceeded!"));

    // Changes on the Track Control page reach the reader.
    widget<pages::TrackControlPage, QCheckBox>(dialog, 1020)->click();
    EXPECT_FALSE(dialog.control().GetParseDecodeData());
    EXPECT_TRUE(contains(dialog.reportText(), "SetParseDecodeData:\tSucceeded!"));
    auto* errorReporting = widget<pages::TrackControlPage, QComboBox>(dialog, 1024);
    errorReporting->setCurrentIndex(1);
    emit errorReporting->activated(1);
    EXPECT_EQ(dialog.control().GetErrorReportingType(), 1);
    EXPECT_TRUE(contains(dialog.reportText(), "SetErrorReportingType:\tSucceeded!"));

    dialog.button(MainDialog::CloseId)->click();
    EXPECT_FALSE(dialog.openedFlag());
}

INSTANTIATE_TEST_SUITE_P(BuiltIn, SimulatedReaderPages, ::testing::ValuesIn(kReaders),
                         [](const ::testing::TestParamInfo<ReaderCase>& row) {
                             return std::string(row.param.name);
                         });

} // namespace
} // namespace korvane::testing
