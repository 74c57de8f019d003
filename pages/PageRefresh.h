#pragma once
// Why the pages are brought up to date, and which part of each page a pass
// reads now. A pass reads its phases in order, each over the pages in tab
// order, so the reads interleave across pages as the console has always made
// them.

namespace korvane::pages {

enum class RefreshReason {
    Startup, // the window opens: who answers, and the state
    Update,  // a tick, a switch, a command or a status: the tester's choices stay
    Input,   // an event or an input command may have brought a new card
    Release, // as Input, and the released device's handshake is forgotten
    Closed,  // a successful Close: the state only, and the boxes a closed device clears
};

enum class RefreshPhase {
    Device,       // descriptions, the common state and the input settings
    TrackWriting, // members a 1.9 control lacks
    Card,         // what the last card brought
};

// Lists built from the card and the encrypted tracks follow only a new card.
constexpr bool forInput(RefreshReason reason) {
    return reason == RefreshReason::Input || reason == RefreshReason::Release;
}
// Startup and Closed read a few fields only.
constexpr bool fullPass(RefreshReason reason) {
    return reason != RefreshReason::Startup && reason != RefreshReason::Closed;
}

struct RefreshContext {
    RefreshReason reason;
    RefreshPhase phase;

    bool forInput() const { return pages::forInput(reason); }
    bool fullPass() const { return pages::fullPass(reason); }
};

} // namespace korvane::pages
