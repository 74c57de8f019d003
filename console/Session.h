#pragma once
// What the console's own commands made of the device: open, claimed. The
// control is not asked; the commands decide what they need from this.

namespace korvane::console {

class Session {
public:
    bool isOpen() const { return m_open; }
    bool isClaimed() const { return m_claimed; }

    void opened() { m_open = true; }
    void claimed() { m_claimed = true; }
    void released() { m_claimed = false; }
    // A claim a failed Release left stays, so the next Close releases again.
    void closed() { m_open = false; }

private:
    bool m_open = false;
    bool m_claimed = false;
};

} // namespace korvane::console
