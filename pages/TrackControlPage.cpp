#include "TrackControlPage.h"

#include "OposCodes.h"
#include "PageLayout.h"
#include "PageText.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QTimer>

namespace korvane::pages {

namespace {

QStringList trackSetEntries() {
    QStringList list;
    for (const TrackSet& set : TrackSetTable) {
        list << toQString(set.name);
    }
    return list;
}

} // namespace

TrackControlPage::TrackControlPage(PageHost& host, QWidget* parent) : Page(host, parent) {
    auto* layout = new PageLayout(this);
    layout->setPageSize(274, 159);

    constexpr int boxLabelWidth = 80;
    m_capISO = layout->checkBoxLabelRight(CapISOId, QStringLiteral("CapISO"), QRect(10, 10, 10, 10),
                                          boxLabelWidth, false);
    m_capJISOne = layout->checkBoxLabelRight(CapJISOneId, QStringLiteral("CapJISOne"),
                                             QRect(10, 26, 10, 10), boxLabelWidth, false);
    m_capJISTwo = layout->checkBoxLabelRight(CapJISTwoId, QStringLiteral("CapJISTwo"),
                                             QRect(10, 42, 10, 10), boxLabelWidth, false);
    m_capTransmitSentinels =
        layout->checkBoxLabelRight(CapTransmitSentinelsId, QStringLiteral("CapTransmitSentinels"),
                                   QRect(10, 58, 10, 10), boxLabelWidth, false);
    m_decodeData = layout->checkBoxLabelRight(DecodeDataId, QStringLiteral("DecodeData"),
                                              QRect(10, 74, 10, 10), boxLabelWidth);
    m_parseDecodeData = layout->checkBox(ParseDecodeDataId, QStringLiteral("ParseDecodeData"),
                                         QRect(10, 90, 100, 10));

    const Column right{110, 74, 186, 82};
    m_transmitSentinels = layout->checkBox(TransmitSentinelsId, QStringLiteral("TransmitSentinels"),
                                           QRect(110, 10, 100, 10));
    m_tracksToRead = layout->labelledList(TracksToReadId, QStringLiteral("TracksToRead:"), right,
                                          28, trackSetEntries());
    m_tracksToRead->setMaxVisibleItems(static_cast<int>(TrackSetTable.size()));
    m_capWritableTracks =
        layout->labelledField(CapWritableTracksId, QStringLiteral("CapWritableTracks:"), right, 48);
    m_errorReportingType =
        layout->labelledList(ErrorReportingTypeId, QStringLiteral("ErrorReportingType:"), right, 68,
                             listEntries(ErrorReportingTypeEntries));
    m_binaryConversion =
        layout->labelledList(BinaryConversionId, QStringLiteral("BinaryConversion:"), right, 88,
                             listEntries(BinaryConversionEntries));

    m_decodeDataTimer = new QTimer(this);
    m_decodeDataTimer->setObjectName(QStringLiteral("decodeDataReadBack"));
    m_decodeDataTimer->setSingleShot(true);
    m_decodeDataTimer->setInterval(DecodeDataReadBackMs);
    connect(m_decodeDataTimer, &QTimer::timeout, this, &TrackControlPage::readBackDecodeData);

    connect(m_decodeData, &QCheckBox::clicked, this, &TrackControlPage::onDecodeDataClicked);
    connect(m_parseDecodeData, &QCheckBox::clicked, this,
            [this] { switchBox(m_parseDecodeData, &PageHost::SetParseDecodeData); });
    connect(m_transmitSentinels, &QCheckBox::clicked, this,
            [this] { switchBox(m_transmitSentinels, &PageHost::SetTransmitSentinels); });
    connect(m_tracksToRead, &QComboBox::activated, this, &TrackControlPage::onTracksToReadChosen);
    connect(m_errorReportingType, &QComboBox::activated, this, [this](int position) {
        onPositionChosen(m_errorReportingType, position, &PageHost::SetErrorReportingType,
                         m_lastErrorReportingPosition);
    });
    connect(m_binaryConversion, &QComboBox::activated, this, [this](int position) {
        onPositionChosen(m_binaryConversion, position, &PageHost::SetBinaryConversion,
                         m_lastConversionPosition);
    });
}

void TrackControlPage::refresh(const RefreshContext& context) {
    if (context.phase == RefreshPhase::TrackWriting) {
        showDecimal(m_capWritableTracks, control().GetCapWritableTracks());
        return;
    }
    if (context.phase != RefreshPhase::Device || !context.fullPass())
        return;
    m_capISO->setChecked(control().GetCapISO());
    m_capJISOne->setChecked(control().GetCapJISOne());
    m_capJISTwo->setChecked(control().GetCapJISTwo());
    m_capTransmitSentinels->setChecked(control().GetCapTransmitSentinels());
    m_decodeData->setChecked(control().GetDecodeData());
    m_parseDecodeData->setChecked(control().GetParseDecodeData());
    m_transmitSentinels->setChecked(control().GetTransmitSentinels());
    const int32_t reportingType = control().GetErrorReportingType();
    m_errorReportingType->selectPosition(reportingType);
    m_lastErrorReportingPosition = reportingType;
    const int32_t conversion = control().GetBinaryConversion();
    m_binaryConversion->selectPosition(conversion);
    m_lastConversionPosition = conversion;
}

void TrackControlPage::synchronizeTracksToRead() {
    const int32_t tracks = tracksToReadAfterOpen(control().GetTracksToRead());
    m_tracksToRead->selectPosition(trackSetPosition(tracks));
    m_lastTracks = tracks;
    host().SetTracksToRead(tracks);
}

bool TrackControlPage::decodeDataReadBackPending() const {
    return m_decodeDataTimer->isActive();
}

void TrackControlPage::switchBox(QCheckBox* box, int32_t (PageHost::*setter)(bool)) {
    const bool checked = box->isChecked();
    if ((host().*setter)(checked) == opos_codes::OPOS_E_CLOSED) {
        box->setChecked(!checked);
    }
}

void TrackControlPage::onDecodeDataClicked() {
    switchBox(m_decodeData, &PageHost::SetDecodeData);
    // A service may settle DecodeData a moment after the write; show what it
    // then holds. A timer rather than a sleep keeps events flowing meanwhile.
    m_decodeDataTimer->start();
}

void TrackControlPage::readBackDecodeData() {
    m_decodeData->setChecked(control().GetDecodeData());
    emit decodeDataReadBack();
}

void TrackControlPage::onTracksToReadChosen(int position) {
    const std::optional<int32_t> value = trackSetValue(position);
    if (!value) {
        return;
    }
    if (host().SetTracksToRead(*value) == opos_codes::OPOS_E_CLOSED) {
        m_tracksToRead->selectPosition(trackSetPosition(m_lastTracks));
    } else {
        m_lastTracks = *value;
    }
}

void TrackControlPage::onPositionChosen(DropDownList* list, int position,
                                        int32_t (PageHost::*setter)(int32_t), int& last) {
    if ((host().*setter)(position) == opos_codes::OPOS_E_CLOSED) {
        list->selectPosition(last);
    } else {
        last = position;
    }
}

} // namespace korvane::pages
