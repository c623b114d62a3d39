#pragma once

// The rate and parity a master set on a pty, as far as the pty keeps them.
struct LineSettings {
    int baud = 0;
    // A pty drops the parity-enable flag whatever is asked and keeps the
    // odd flag: odd parity can be told from the others, even from none not.
    bool odd = false;
};

// Reads them from the master side of the pty, which sees the slave's
// settings; false when they cannot be read.
bool readLineSettings(int masterFd, LineSettings *settings);
