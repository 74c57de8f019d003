#pragma once
// Decoding capabilities and the MSR input settings.

#include "Page.h"

class QCheckBox;
class QLineEdit;
class QTimer;

namespace korvane::pages {

class DropDownList;

class TrackControlPage : public Page {
    Q_OBJECT
public:
    enum Id {
        CapISOId = 1015,
        CapJISOneId = 1016,
        CapJISTwoId = 1017,
        CapTransmitSentinelsId = 1018,
        DecodeDataId = 1019,
        ParseDecodeDataId = 1020,
        TransmitSentinelsId = 1021,
        TracksToReadId = 1022,
        CapWritableTracksId = 1204,
        ErrorReportingTypeId = 1024,
        BinaryConversionId = 1195,
    };
    // How long after a DecodeData click the box is set from DecodeData again.
    static constexpr int DecodeDataReadBackMs = 50;

    TrackControlPage(PageHost& host, QWidget* parent);

    // Device phase of a full pass: the capabilities to BinaryConversion
    // (never TracksToRead). TrackWriting phase: CapWritableTracks.
    void refresh(const RefreshContext& context) override;
    // Right after a successful Open: writes TracksToRead less track 3.
    void synchronizeTracksToRead();

    // True from a DecodeData click until DecodeData has been read back.
    bool decodeDataReadBackPending() const;

signals:
    // The box was set from DecodeData as read after the click's delay.
    void decodeDataReadBack();

private:
    void switchBox(QCheckBox* box, int32_t (PageHost::*setter)(bool));
    void onDecodeDataClicked();
    void readBackDecodeData();
    void onTracksToReadChosen(int position);
    // A list whose position is the value written; last holds the position to
    // return to when the device is closed.
    void onPositionChosen(DropDownList* list, int position, int32_t (PageHost::*setter)(int32_t),
                          int& last);

    QCheckBox* m_capISO;
    QCheckBox* m_capJISOne;
    QCheckBox* m_capJISTwo;
    QCheckBox* m_capTransmitSentinels;
    QCheckBox* m_decodeData;
    QCheckBox* m_parseDecodeData;
    QCheckBox* m_transmitSentinels;
    DropDownList* m_tracksToRead;
    QLineEdit* m_capWritableTracks;
    DropDownList* m_errorReportingType;
    DropDownList* m_binaryConversion;
    QTimer* m_decodeDataTimer;

    // What a refused change (device closed) goes back to.
    int32_t m_lastTracks = 0;
    int m_lastErrorReportingPosition = -1;
    int m_lastConversionPosition = 0;
};

} // namespace korvane::pages
