// The six pages over the stand-in control object: after a swipe on each
// simulated reader every page shows what the reader holds, and the tester's
// changes reach the reader through the switches.

#include "ControlFactory.h"
#include "FakePageHost.h"
#include "PageText.h"
#include "ReaderCatalog.h"
#include "SimulatedReaders.h"
#include "SimulatedSource.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

namespace korvane::testing {
namespace {

using namespace control::dispid;

// The part of the main dialog's event handling the pages depend on.
class RefreshingSink : public control::EventSink {
public:
    RefreshingSink(control::COPOSMSR1& binding, SixPages& pages)
        : m_binding(binding), m_pages(pages) {}
    void onEvent(control::DispId id, control::Args&) override {
        if (id == DataEvent) {
            m_binding.SetDataEventEnabled(true);
            m_pages.refreshAll(true);
            ++dataEvents;
        }
    }
    int dataEvents = 0;

private:
    control::COPOSMSR1& m_binding;
    SixPages& m_pages;
};

QString text(QWidget* page, int id) {
    return page->findChild<QLineEdit*>(QString::number(id))->text();
}
QString qs(const std::string& s) {
    return QString::fromStdString(s);
}

class SimulatedReaderPages : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_lockDir.isValid());
        qputenv("KORVANE_LOCK_DIR", m_lockDir.path().toLocal8Bit());
        readers::ReaderCatalog catalog;
        catalog.readers = readers::builtinReaders();
        opos::MsrControl made = opos::createMsrControl(std::move(catalog));
        m_object = std::move(made.control);
        m_simulated = made.simulated;
        m_host = std::make_unique<FakePageHost>(m_object.get());
        m_pages = std::make_unique<SixPages>(*m_host);
        m_sink = std::make_unique<RefreshingSink>(m_host->control(), *m_pages);
        m_object->setEventSink(m_sink.get());
    }
    void TearDown() override {
        if (m_host->opened) {
            m_host->control().SetDeviceEnabled(false);
            m_host->control().Release();
            m_host->control().Close();
        }
        m_object->setEventSink(nullptr);
        pages::setControlVersion19Flag(false);
    }

    QTemporaryDir m_lockDir;
    std::unique_ptr<control::ControlObject> m_object;
    readers::SimulatedReaders* m_simulated = nullptr;
    std::unique_ptr<FakePageHost> m_host;
    std::unique_ptr<SixPages> m_pages;
    std::unique_ptr<RefreshingSink> m_sink;
};

TEST_P(SimulatedReaderPages, SwipeShowsWhatTheReaderHolds) {
    control::COPOSMSR1& msr = m_host->control();
    SixPages& pages = *m_pages;

    // Open, as the main dialog does it.
    ASSERT_EQ(msr.Open(GetParam()), 0);
    m_host->opened = true;
    pages.trackControl->synchronizeTracksToRead();
    EXPECT_EQ(msr.GetTracksToRead(), 3);
    EXPECT_EQ(pages.trackControl->findChild<QComboBox*>("1022")->currentText(), "MSR_TR_1_2");
    msr.SetDataEventEnabled(true);
    ASSERT_EQ(msr.Claim(100), 0);
    m_host->claimed = true;
    pages.refreshAll(false);

    // The tester enables the reader on the Control page.
    m_host->results.clear();
    pages.control->findChild<QCheckBox*>("1013")->click();
    EXPECT_EQ(m_host->results, (std::vector<ResultLine>{{"SetDeviceEnabled", 0, 0}}));
    ASSERT_TRUE(msr.GetDeviceEnabled());
    EXPECT_TRUE(pages.control->findChild<QCheckBox*>("1013")->isChecked());
    EXPECT_TRUE(pages.control->findChild<QCheckBox*>("1011")->isChecked());
    EXPECT_EQ(text(pages.control, 1033), "IDLE");

    ASSERT_NE(m_simulated->current(), nullptr);
    m_simulated->current()->swipe(0);
    QTRY_COMPARE_WITH_TIMEOUT(m_sink->dataEvents, 1, 5000);

    // Every field shows the reader's current value.
    EXPECT_EQ(text(pages.description, 1014), qs(msr.GetPhysicalDeviceName()));
    EXPECT_EQ(text(pages.description, 1010), QString::number(msr.GetDeviceControlVersion()));
    EXPECT_EQ(text(pages.trackData, 1028), qs(pages::markUpDel(msr.GetTrack1Data())));
    EXPECT_EQ(text(pages.trackData, 1010), qs(pages::markUpDel(msr.GetTrack2Data())));
    EXPECT_EQ(text(pages.trackData, 1027), qs(msr.GetTrack2DiscretionaryData()));
    EXPECT_FALSE(text(pages.trackData, 1010).isEmpty());
    EXPECT_EQ(text(pages.parsedData, 1029), qs(msr.GetAccountNumber()));
    EXPECT_EQ(text(pages.parsedData, 1010), qs(msr.GetExpirationDate()));
    EXPECT_EQ(text(pages.parsedData, 1013), qs(msr.GetSurname()));
    EXPECT_EQ(text(pages.cardData, 1228), qs(msr.GetCardType()));
    const std::string propertyList = msr.GetCardPropertyList();
    EXPECT_EQ(text(pages.cardData, 1218), qs(propertyList));
    auto expected = pages::splitCardPropertyList(propertyList);
    std::sort(expected.begin(), expected.end(), [](const std::string& a, const std::string& b) {
        return QString::compare(qs(a), qs(b), Qt::CaseInsensitive) < 0;
    });
    auto* list = pages.cardData->findChild<QComboBox*>("1219");
    ASSERT_EQ(list->count(), static_cast<int>(expected.size()));
    EXPECT_GT(list->count(), 1); // a bank card offers several properties
    for (int i = 0; i < list->count(); ++i) {
        EXPECT_EQ(list->itemText(i), qs(expected[static_cast<size_t>(i)]));
    }

    // The first property's value comes from the reader.
    if (list->count() > 0 && !list->itemText(0).isEmpty()) {
        list->setCurrentIndex(0);
        pages.cardData->findChild<QPushButton*>("1217")->click();
        std::string value;
        const int32_t result = msr.retrieveCardProperty(list->itemText(0).toStdString(), value);
        EXPECT_EQ(text(pages.cardData, 1015), qs(value));
        EXPECT_EQ(m_host->results.back().result, result);
    }

    // A change on the Track Control page reaches the reader.
    pages.trackControl->findChild<QCheckBox*>("1020")->click();
    EXPECT_FALSE(msr.GetParseDecodeData());
    EXPECT_EQ(m_host->results.back(), (ResultLine{"SetParseDecodeData", 0, 0}));
    auto* errorReporting = pages.trackControl->findChild<QComboBox*>("1024");
    errorReporting->setCurrentIndex(1);
    emit errorReporting->activated(1);
    EXPECT_EQ(msr.GetErrorReportingType(), 1);
    EXPECT_EQ(m_host->results.back(), (ResultLine{"SetErrorReportingType", 0, 0}));
}

INSTANTIATE_TEST_SUITE_P(BuiltIn, SimulatedReaderPages,
                         ::testing::Values("SimMSR", "SimSecureTDES", "SimSecureAES"));

} // namespace
} // namespace korvane::testing
