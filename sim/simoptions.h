#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// What bldc-drive-sim is asked to be: the drives on its line, the line's
// timing and the faults to put on it.
struct SimOptions {
    // A setting for the drive at address, or for every drive when it is 0.
    struct ForDrive {
        int address = 0;
        int value = 0;
    };

    std::string link;                  // also make this symlink to the device
    std::vector<uint8_t> addresses{1}; // one drive for each
    std::vector<ForDrive> ignoredWords; // word indexes whose writes are not kept
    std::vector<ForDrive> variants;     // drive variant codes
    // A register's value at start, for the drive at address or every drive.
    struct StartValue {
        int address = 0;
        int word = 0;
        int value = 0;
    };
    std::vector<StartValue> startValues;
    std::string dumpPath;               // keep the drives' registers in this file
    int baud = 0;              // pace output at this rate (10 bits a byte); 0: unpaced
    int driveBaud = 0;         // answer only a master at this rate; 0: at any
    char driveParity = 0;      // 'N', 'E' or 'O': answer only a master at this parity; 0: at any
    int dropEvery = 0;         // leave every Nth reply out
    int corruptCrcEvery = 0;   // spoil the CRC of every Nth reply
    int exceptionEvery = 0;    // answer every Nth request with exception 0x04
    int byteGapMs = 0;         // pause between the bytes of a reply
    int delayMs = 0;           // turnaround: from the end of a request to its reply
    int burstMs = 0;           // bytes handed over only at multiples of this; 0: as they come
    int splitAt = 0;           // a reply's bytes after this many come splitMs later; 0: whole
    int splitMs = 0;
    int tcpPort = -1;          // serve Modbus TCP on 127.0.0.1 at this port, not a pty; 0: any free one
    bool echo = false;         // hand every request back before any reply, as a half-duplex adapter does
    bool noise = true;         // measurement noise on speed, current and supply voltage
    unsigned seed = 1;

    // The rate replies leave at: --baud, else the drive's own; 0: unpaced.
    int pacedBaud() const { return baud > 0 ? baud : driveBaud; }
};

void printUsage(FILE *out);

class DriveBus;
// The drives' own settings: start values, ignored registers, variant codes
// and noise.
void applyDriveOptions(const SimOptions &options, DriveBus *bus);

// Error: the command line is not understood; BadValue: an option's value is
// wrong. Either way error says why.
enum class ParseResult { Run, Help, Error, BadValue };
ParseResult parseSimOptions(int argc, const char *const *argv, SimOptions *options, std::string *error);

// "1", "1,5", "1,3-4": addresses 1..247, each once.
bool parseAddressList(const std::string &text, std::vector<uint8_t> *addresses);
