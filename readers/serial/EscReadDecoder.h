#pragma once
// The decoder of command-driven serial reader-writers (9600 8N1), whose
// command set is the one their public programming manuals describe for
// reading:
//   ESC r   (1Bh 72h) read: the reader waits for a swipe and answers once;
//           sent on enable and again after each answer
//   ESC a   (1Bh 61h) reset: cancels a pending read; sent on disable
// The answer to a read:
//   ESC s, then per track ESC and its number as a byte (01h, 02h, 03h) and
//   the track as decoded (sentinels may be included; an empty track is just
//   its marker), then "?" FS ESC and a status byte.
// Status 30h ("0") is a good read. Status 31h ("1") is a read error: a track
// that came back empty gets 201 (no start sentinel found), a track with a
// start but no end sentinel 202; when no track can be blamed the read failed
// as a whole. Any other status (command format error, invalid command, ...)
// is a read that failed as a whole. On a good read a track that came back
// empty has nothing encoded; when every track is empty (a blank card) each
// gets 201, as the simulated readers report a blank card.
// Bytes outside an answer are ignored; an answer longer than kMaxAnswer or
// unfinished kPendingMs after its last byte is a failed read.

#include "InputDecoder.h"

#include <string>

namespace korvane::readers {

class EscReadDecoder : public InputDecoder {
public:
    static constexpr size_t kMaxAnswer = 1024; // bytes after ESC s
    static constexpr int kPendingMs = 2000;

    void feed(const RawInput& input, const Emit& emit) override;
    int pendingTimeoutMs() const override {
        return m_state == State::Idle || m_state == State::Escape ? -1 : kPendingMs;
    }
    void timeout(const Emit& emit) override;
    void reset() override;

    std::string armCommand() const override {
        return "\x1b"
               "r";
    }
    std::string rearmCommand() const override {
        return "\x1b"
               "r";
    }
    std::string disarmCommand() const override {
        return "\x1b"
               "a";
    }

    // The card read of a whole answer's body (the bytes between ESC s and
    // FS, the trailing "?" included) and its status byte; problem tells why
    // a read failed as a whole.
    static CardRead decodeAnswer(const std::string& body, unsigned char status,
                                 std::string& problem);

private:
    enum class State { Idle, Escape, Body, AfterFs, Status };
    void fail(const Emit& emit, std::string problem);

    State m_state = State::Idle;
    std::string m_body;
};

} // namespace korvane::readers
