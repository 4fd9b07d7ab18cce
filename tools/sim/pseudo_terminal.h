#pragma once
// One pseudo-terminal pair, master side held here. The slave is left for the tool to open: holding
// it ourselves would hide the tool closing the port (the master only reports a hang-up when no
// one has the slave open), so the server copes with that hang-up instead.

#include <string>

namespace tarvik::sim {

class PseudoTerminal {
public:
    PseudoTerminal() = default;
    ~PseudoTerminal();
    PseudoTerminal(const PseudoTerminal &) = delete;
    PseudoTerminal &operator=(const PseudoTerminal &) = delete;

    // A new pair, master non-blocking, line in raw mode (no echo, no translation of CR, LF, XON,
    // XOFF, DEL ...): every byte passes as it is, both ways. Throws std::system_error.
    void open();

    // Closes the master: whoever has the slave open sees a hang-up, and the slave path vanishes.
    void close();

    bool isOpen() const { return m_master >= 0; }
    int master() const { return m_master; }
    const std::string &slavePath() const { return m_slavePath; }

    // True while the pair shows a hang-up: the slave was opened and nobody holds it now.
    bool slaveHungUp() const;

private:
    int m_master = -1;
    std::string m_slavePath;
};

} // namespace tarvik::sim
