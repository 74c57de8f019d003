#include "EscReadDecoder.h"

#include "ByteText.h"

#include <array>
#include <cstdio>

namespace korvane::readers {

namespace {
constexpr char kEsc = 0x1B;
constexpr char kFs = 0x1C;
constexpr unsigned char kStatusOk = 0x30;
constexpr unsigned char kStatusReadError = 0x31;
constexpr int kAnswerTracks = 3;

std::string hexByte(unsigned char b) {
    char text[8];
    std::snprintf(text, sizeof text, "%02Xh", b);
    return text;
}

std::string answerText(const std::string& body, bool ended, unsigned char status) {
    std::string text = "<ESC>s" + showBytes(body);
    if (ended)
        text += "<FS><ESC>" + showBytes(std::string(1, static_cast<char>(status)));
    return text;
}

bool isStartSentinel(int track, char c) {
    return track == 0 ? c == '%' : c == ';' || (track == 2 && c == '+');
}

struct AnswerTrack {
    bool present = false;
    bool hasStart = false;
    bool hasEnd = false;
    std::string content;
};
} // namespace

void EscReadDecoder::feed(const RawInput& input, const Emit& emit) {
    for (const char b : input.bytes) {
        switch (m_state) {
        case State::Idle:
            if (b == kEsc)
                m_state = State::Escape;
            break;
        case State::Escape:
            if (b == 's') {
                m_state = State::Body;
                m_body.clear();
            } else if (b != kEsc) {
                m_state = State::Idle; // another answer or noise: not a read
            }
            break;
        case State::Body:
            if (b == kFs) {
                m_state = State::AfterFs;
            } else if (m_body.size() >= kMaxAnswer) {
                fail(emit, "answer longer than " + std::to_string(kMaxAnswer) +
                               " bytes without its end (FS ESC status)");
            } else {
                m_body += b;
            }
            break;
        case State::AfterFs:
            if (b == kEsc)
                m_state = State::Status;
            else
                fail(emit, "answer has FS but no ESC and status byte after it");
            break;
        case State::Status: {
            DecodedSwipe swipe;
            const auto status = static_cast<unsigned char>(b);
            swipe.read = decodeAnswer(m_body, status, swipe.problem);
            swipe.rawText = answerText(m_body, true, status);
            m_state = State::Idle;
            m_body.clear();
            emit(std::move(swipe));
            break;
        }
        }
    }
}

void EscReadDecoder::timeout(const Emit& emit) {
    if (pendingTimeoutMs() >= 0)
        fail(emit,
             "answer not finished " + std::to_string(kPendingMs / 1000) + " s after its last byte");
}

void EscReadDecoder::reset() {
    m_state = State::Idle;
    m_body.clear();
    m_body.shrink_to_fit();
}

void EscReadDecoder::fail(const Emit& emit, std::string problem) {
    DecodedSwipe swipe;
    swipe.read.failed = true;
    swipe.rawText = answerText(m_body, false, 0);
    swipe.problem = std::move(problem);
    m_state = State::Idle;
    m_body.clear();
    emit(std::move(swipe));
}

CardRead EscReadDecoder::decodeAnswer(const std::string& body, unsigned char status,
                                      std::string& problem) {
    CardRead read;
    auto failed = [&](std::string why) {
        read = CardRead{};
        read.failed = true;
        problem = std::move(why);
        return read;
    };
    if (status != kStatusOk && status != kStatusReadError) {
        const char* meaning = status == 0x32   ? " (command format error)"
                              : status == 0x34 ? " (invalid command)"
                              : status == 0x39 ? " (card swiped in the wrong mode)"
                                               : "";
        return failed("the reader answered status " + hexByte(status) + meaning);
    }
    if (body.empty() || body.back() != '?')
        return failed("answer does not end in ? FS ESC and a status byte");
    const std::string_view tracksPart(body.data(), body.size() - 1);

    std::array<AnswerTrack, kAnswerTracks> tracks;
    size_t pos = 0;
    while (pos < tracksPart.size()) {
        if (tracksPart[pos] != kEsc || pos + 1 >= tracksPart.size())
            return failed(
                "answer has data outside a track (a track starts with ESC and its number)");
        const auto number = static_cast<unsigned char>(tracksPart[pos + 1]);
        if (number < 1 || number > kAnswerTracks)
            return failed("answer has an unknown track marker ESC " + hexByte(number));
        AnswerTrack& track = tracks[number - 1];
        if (track.present)
            return failed("answer has track " + std::to_string(number) + " twice");
        track.present = true;
        const size_t start = pos + 2;
        size_t end = tracksPart.find(kEsc, start);
        if (end == std::string_view::npos)
            end = tracksPart.size();
        std::string_view data = tracksPart.substr(start, end - start);
        if (!data.empty() && isStartSentinel(number - 1, data.front())) {
            track.hasStart = true;
            data.remove_prefix(1);
        }
        if (!data.empty() && data.back() == '?') {
            track.hasEnd = true;
            data.remove_suffix(1);
        }
        track.content = std::string(data);
        pos = end;
    }

    bool anyPresent = false;
    bool anyContent = false;
    for (int t = 0; t < kAnswerTracks; ++t) {
        const AnswerTrack& track = tracks[static_cast<size_t>(t)];
        if (!track.present)
            continue;
        anyPresent = true;
        anyContent = anyContent || !track.content.empty();
        read.tracksRead |= 1u << t;
        read.tracks[static_cast<size_t>(t)] = track.content;
    }
    if (!anyPresent)
        return failed("the reader answered without any track");

    bool blamed = false;
    for (int t = 0; t < kAnswerTracks; ++t) {
        const AnswerTrack& track = tracks[static_cast<size_t>(t)];
        TrackError& error = read.errors[static_cast<size_t>(t)];
        if (!track.present)
            continue;
        if (status == kStatusReadError) {
            if (track.content.empty())
                error = TrackError::Start;
            else if (track.hasStart && !track.hasEnd)
                error = TrackError::End;
        } else if (!anyContent) {
            error = TrackError::Start; // a blank card: no start sentinel anywhere
        }
        if (error != TrackError::None) {
            read.tracks[static_cast<size_t>(t)].clear();
            blamed = true;
        }
    }
    if (status == kStatusReadError && !blamed)
        return failed("the reader answered status 31h (read error) but sent every track");
    return read;
}

} // namespace korvane::readers
