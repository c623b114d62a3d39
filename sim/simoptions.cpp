/*
 * Turns the command line into a SimOptions and later puts the per-drive settings onto the drives.
 * parseSimOptions() goes through the arguments from left to right, has each value checked by a
 * small parser and stops at the first bad one. Addresses named in per-drive settings are compared
 * with the served ones only after the loop, so --address may come before or after them. In those
 * settings address 0 stands for every drive. applyDriveOptions() needs a finished SimOptions and a
 * bus that already has its drives.
 */
#include "simoptions.h"

#include "drivebus.h"

#include <algorithm>
#include <cstdlib>

namespace {

// These two must agree with the constants of DriveModel: a word index let through here ends in its
// m_regs.at() or m_ignored.set(), which throw above 31.
constexpr int kFirstRegister = 0x8000;
constexpr int kRegisters = 32;

// Takes text only when strtol() uses all of it and the number lies in min..max; otherwise *value
// stays as it was. Overflow needs no look at errno: strtol() then returns LONG_MAX or LONG_MIN,
// outside every range asked for here. Leading blanks and a plus sign pass, as strtol() accepts
// them.
bool parseInt(const std::string &text, int min, int max, int *value, int base = 10)
{
    if (text.empty())
        return false;
    char *end = nullptr;
    const long v = std::strtol(text.c_str(), &end, base);
    // *end catches trailing characters, as in "12a". Without any digits end stays at the start of
    // the text, so "abc" fails here too.
    if (*end || v < min || v > max)
        return false;
    *value = int(v);
    return true;
}

// 0x8000..0x801F, or the word index 0..31.
bool parseRegister(const std::string &text, int *word)
{
    // The prefix decides the base: "0x8006" gives 0x8006 - 0x8000 = word 6, while "8006" is read
    // as decimal and refused for being over 31.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        int reg = 0;
        if (!parseInt(text.substr(2), kFirstRegister, kFirstRegister + kRegisters - 1, &reg, 16))
            return false;
        *word = reg - kFirstRegister;
        return true;
    }
    return parseInt(text, 0, kRegisters - 1, word);
}

// "VALUE" for every drive or "ADDR:VALUE" for one.
template <typename ParseValue>
bool parseForDrive(const std::string &text, ParseValue parseValue, SimOptions::ForDrive *out)
{
    // The first colon splits the text: "5:0x8006" gives address 5 and word 6. With nothing before
    // the colon parseInt() gets an empty text and refuses it.
    const auto colon = text.find(':');
    if (colon != std::string::npos && !parseInt(text.substr(0, colon), 1, 247, &out->address))
        return false;
    // 0 can mean every drive because the range above starts at 1: nobody can type it as an
    // address.
    if (colon == std::string::npos)
        out->address = 0;
    return parseValue(text.substr(colon == std::string::npos ? 0 : colon + 1), &out->value);
}

// "[ADDR:]REG=VALUE", VALUE in decimal or as 0x and hex digits.
bool parseStartValue(const std::string &text, std::vector<SimOptions::StartValue> *values)
{
    // The part before the equals sign has the same form as an --ignore-register value:
    // "3:0x8011=0x1F4" gives address 3, word 17 and value 500.
    const size_t equals = text.find('=');
    if (equals == std::string::npos)
        return false;
    SimOptions::ForDrive where;
    if (!parseForDrive(text.substr(0, equals), parseRegister, &where))
        return false;
    const std::string number = text.substr(equals + 1);
    const bool hex = number.size() > 2 && number[0] == '0' && (number[1] == 'x' || number[1] == 'X');
    int value = 0;
    // The upper bound keeps the value within one 16-bit register, so the cast to uint16_t in
    // applyDriveOptions() loses nothing.
    if (!parseInt(hex ? number.substr(2) : number, 0, 0xFFFF, &value, hex ? 16 : 10))
        return false;
    values->push_back({where.address, where.value, value});
    return true;
}

// A template because ForDrive and StartValue are different types; all it needs of either is an
// address. On failure error names the first address without a drive.
template <typename Setting>
bool servesAll(const SimOptions &options, const std::vector<Setting> &settings, std::string *error)
{
    for (const auto &s : settings) {
        if (s.address == 0)
            continue;
        const auto &a = options.addresses;
        // The cast keeps the value, as parseForDrive() lets through only 1..247.
        if (std::find(a.begin(), a.end(), uint8_t(s.address)) == a.end()) {
            *error = "no drive at address " + std::to_string(s.address);
            return false;
        }
    }
    return true;
}

} // namespace

// The ranges, defaults and model figures in this text are typed by hand. Nothing ties them to the
// parser or to the drive model, so a change there needs one here as well.
void printUsage(FILE *out)
{
    // fputs() and not fprintf(): the text holds bare percent signs, which a format string would
    // take for conversions.
    std::fputs(
        "usage: bldc-drive-sim [options]\n"
        "Serves simulated drives (Modbus RTU slaves, registers 0x8000..0x801F) on a\n"
        "pseudo-terminal and prints the device path to open as its first line.\n"
        "  --link PATH            also make PATH a symlink to the device (removed on exit);\n"
        "                         replaces a symlink, never a file or folder\n"
        "  --address LIST         slave addresses, 1..247 (default 1): one drive for each,\n"
        "                         with its own registers, EEPROM and noise, all on the\n"
        "                         one line, e.g. 1,5 or 1,3-4\n"
        "  --ignore-register [ADDR:]REG\n"
        "                         acknowledge writes to REG but keep its value; REG is\n"
        "                         a register in hex (0x8000..0x801F) or a word index\n"
        "                         0..31 in decimal; for the drive at ADDR only, else\n"
        "                         for all (repeatable). On 0x8000 the store command\n"
        "                         is lost.\n"
        "  --register [ADDR:]REG=VALUE\n"
        "                         start with VALUE (0..65535, or 0x and hex digits) in\n"
        "                         REG, written as for --ignore-register; for the drive\n"
        "                         at ADDR only, else for all (repeatable). A value\n"
        "                         the tool would refuse is kept, as a drive set up by\n"
        "                         other means may hold it. --variant then sets 0x8000's\n"
        "                         high byte\n"
        "  --variant [ADDR:]CODE  drive variant code 0..255, the high byte of 0x8000\n"
        "                         (default 1), for the drive at ADDR or for all\n"
        "  --dump FILE            keep every drive's registers in FILE, replaced whole\n"
        "                         (by way of a new FILE.XXXXXX) at start, after every\n"
        "                         write request carried out and at exit: for each address\n"
        "                         \"ADDR: w0 w1 ... w31\" in decimal, then\n"
        "                         \"ADDR eeprom-stores: N\"\n"
        "  --baud B               pace replies at B baud, 10 bits a byte (default: unpaced,\n"
        "                         or the --drive-baud)\n"
        "  --drive-baud B         the drive is set to B baud: it answers only requests\n"
        "                         sent while the master has the pty at B (any rate,\n"
        "                         such as 56000); anything else is noise to it and gets\n"
        "                         no reply, nor is it carried out (default: it answers\n"
        "                         at any rate)\n"
        "  --drive-parity N|E|O   the drive's parity, likewise (default N with a\n"
        "                         --drive-baud, else any). A pty does not keep the\n"
        "                         parity-enable flag, only the odd one: a drive at O\n"
        "                         hears only a master at O, and a drive at N or E\n"
        "                         hears a master at N or E alike\n"
        "  --drop-every N         leave every Nth reply out\n"
        "  --corrupt-crc-every N  spoil the CRC of every Nth reply\n"
        "  --exception-every N    answer every Nth request with an exception reply\n"
        "  --byte-gap-ms MS       pause MS milliseconds between the bytes of a reply\n"
        "  --delay-ms MS          turnaround: MS milliseconds from the end of a request\n"
        "                         (on the line at the paced rate) to its reply\n"
        "  --burst-ms MS          hand bytes over only every MS milliseconds, all that\n"
        "                         are due at once, as a USB adapter's latency timer or a\n"
        "                         serial device server does\n"
        "  --split-at N:MS        hold the rest of every reply after its first N bytes\n"
        "                         for MS more milliseconds, as a network that sends a\n"
        "                         reply's tail late does\n"
        "  --echo                 send every byte received back as it comes, before\n"
        "                         any reply, as a half-duplex RS-485 adapter does\n"
        "                         (with an --address the master does not ask for: an\n"
        "                         echo and no drive)\n"
        "  --seed N               seed of the measurement noise\n"
        "  --no-noise             measure speed, current and supply voltage without\n"
        "                         noise, so that a step response repeats exactly\n"
        "  --tcp PORT             be a Modbus TCP gateway in front of the drives\n"
        "                         instead of a pty: listen on 127.0.0.1 at PORT (0: a\n"
        "                         free port) and print the port name to open, such as\n"
        "                         modbus-tcp://127.0.0.1:1502; a unit id without a\n"
        "                         drive, and a reply left out by --drop-every, get\n"
        "                         exception 0x0B. --link, --baud, --drive-baud,\n"
        "                         --drive-parity, --byte-gap-ms, --delay-ms,\n"
        "                         --burst-ms, --split-at, --corrupt-crc-every and\n"
        "                         --echo are for the pty only\n"
        "The drive model: while enabled (0x800C is 0 and the enable input is on), the\n"
        "speed reference VelFeed (0x8008) ramps to the set-point of the input mode\n"
        "(0x8010), by the velocity limit (0x8011) per rise time (0x8012) up and per\n"
        "deceleration time (0x8013) down; a rise time of 0 makes a step. A PI speed\n"
        "loop, Vp (0x8006) proportional and Vi (0x8007) integral, each 0..65535,\n"
        "drives the motor after it, on the measured speed VelFeedback (0x8009). Its\n"
        "output is the current CurFeedback (0x801D), held within CurrentLimit\n"
        "(0x8002) and following its command with a lag of 0.4 s / Ci (0x8001), 2 ms\n"
        "at Ci 200. The motor has inertia (12000 speed units/s per A; a speed unit\n"
        "is 0.01 rev/s) and friction (0.30 A, and 0.02 A more per 100 speed units),\n"
        "so that Vi 0 leaves a steady error. With Vp 300 and Vi 50, the defaults, a\n"
        "1000 RPM step rises from 10 to 90 % in about 80 ms and overshoots by about\n"
        "4 %; a higher Vp rises faster and is rougher with the noise, a higher Vi\n"
        "overshoots and rings. Disabled, or below the stop velocity (0x801F) with no\n"
        "speed asked, the drive lets the motor coast. The model runs in 0.5 ms\n"
        "steps, caught up before every request is answered; the speed is measured\n"
        "with a noise of 5 speed units (3 RPM).\n"
        "Ends cleanly on SIGINT and SIGTERM.\n",
        out);
}

// Changes the working registers and not the EEPROM copy, since setReg() touches m_regs alone. The
// PtyServer constructor calls it before it opens the pty, so no request can find a drive half set
// up.
void applyDriveOptions(const SimOptions &options, DriveBus *bus)
{
    for (auto &drive : bus->drives()) {
        for (const auto &s : options.startValues) {
            // Entries apply in command-line order and the last one for a word wins: 6=100 followed
            // by 2:6=200 leaves drive 2 with 200 and the others with 100. In the reverse order all
            // of them end with 100.
            if (s.address == 0 || s.address == drive.address())
                drive.setReg(s.word, uint16_t(s.value));
        }
        // Refused writes do not hinder the start values, as setReg() does not look at m_ignored. A
        // word can thus be given a value and then be frozen at it.
        for (const auto &s : options.ignoredWords) {
            if (s.address == 0 || s.address == drive.address())
                drive.ignoreWrites(s.value);
        }
        // Has to follow the start values: a --register for word 0 sets both of its bytes and would
        // wipe out a variant code put there earlier.
        for (const auto &s : options.variants) {
            if (s.address == 0 || s.address == drive.address())
                drive.setVariant(uint8_t(s.value));
        }
        drive.setNoise(options.noise);
    }
}

// Reads single addresses and ranges, so "1,3-4" becomes 1, 3, 4. The list is built aside and moved
// out only at the end: a refused text leaves *addresses alone.
bool parseAddressList(const std::string &text, std::vector<uint8_t> *addresses)
{
    std::vector<uint8_t> list;
    size_t from = 0;
    for (;;) {
        const size_t comma = text.find(',', from);
        const std::string item = text.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
        const size_t dash = item.find('-');
        int first = 0;
        int last = 0;
        // Without a dash, dash is npos and substr(0, npos) yields the whole item. An item such as
        // "-3" has nothing before its dash and is refused.
        if (!parseInt(item.substr(0, dash), 1, 247, &first))
            return false;
        last = first;
        // "4-3" is refused for running backwards and "3-" for its empty end, while "3-3" is just
        // address 3.
        if (dash != std::string::npos && (!parseInt(item.substr(dash + 1), 1, 247, &last) || last < first))
            return false;
        for (int a = first; a <= last; ++a) {
            // Looks across the whole list so far, so overlapping items such as "1-3,2" are caught
            // as well as plain repeats.
            if (std::find(list.begin(), list.end(), uint8_t(a)) != list.end())
                return false; // two drives would answer at once
            list.push_back(uint8_t(a));
        }
        if (comma == std::string::npos)
            break;
        // After a trailing comma from equals text.size(), which substr() still allows; the empty
        // item it returns is then refused by parseInt().
        from = comma + 1;
    }
    *addresses = std::move(list);
    return true;
}

// Error is for an unknown option or a missing value, and main() adds the usage text to it;
// BadValue is for a value that was understood as one but refused, and gets the message alone.
// Either way *options may be partly filled, so it is fit for use only after Run.
ParseResult parseSimOptions(int argc, const char *const *argv, SimOptions *options, std::string *error)
{
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h")
            return ParseResult::Help;
        // Options without a value have to be handled ahead of the check below, or --echo as the
        // last argument would be told that it needs one.
        if (arg == "--echo") {
            options->echo = true;
            continue;
        }
        if (arg == "--no-noise") {
            options->noise = false;
            continue;
        }
        if (i + 1 >= argc) {
            *error = arg + " needs a value";
            return ParseResult::Error;
        }
        // Whatever comes next is taken as the value, even if it looks like an option; the extra
        // step of i keeps it from being read as one.
        const std::string value = argv[++i];
        int seed = 0;
        SimOptions::ForDrive setting;
        bool ok = true;
        if (arg == "--link") {
            options->link = value;
        } else if (arg == "--address") {
            // A second --address replaces the first list, whereas --register, --ignore-register
            // and --variant add to theirs.
            ok = parseAddressList(value, &options->addresses);
        } else if (arg == "--ignore-register") {
            ok = parseForDrive(value, parseRegister, &setting);
            // Added even when parsing failed: the test of ok below then ends the run before the
            // entry is used.
            options->ignoredWords.push_back(setting);
        } else if (arg == "--register") {
            ok = parseStartValue(value, &options->startValues);
        } else if (arg == "--variant") {
            // The lambda fixes the range to one byte and gives parseInt() the two-argument form
            // that parseForDrive() calls.
            ok = parseForDrive(value, [](const std::string &t, int *v) { return parseInt(t, 0, 255, v); }, &setting);
            options->variants.push_back(setting);
        } else if (arg == "--dump") {
            options->dumpPath = value;
            // An empty path is how dumpState() knows that no dump is wanted, so an empty value
            // would turn the option off without a word.
            ok = !value.empty();
        } else if (arg == "--baud") {
            ok = parseInt(value, 1, 4000000, &options->baud);
        } else if (arg == "--drive-baud") {
            ok = parseInt(value, 1, 4000000, &options->driveBaud);
        } else if (arg == "--drive-parity") {
            ok = value == "N" || value == "E" || value == "O";
            options->driveParity = ok ? value[0] : 0;
        } else if (arg == "--drop-every") {
            // The count starts at 1 because 0 means off to PtyServer. With 3, replies 3, 6, 9 and
            // so on are left out; with 1, all of them.
            ok = parseInt(value, 1, 1 << 30, &options->dropEvery);
        } else if (arg == "--corrupt-crc-every") {
            ok = parseInt(value, 1, 1 << 30, &options->corruptCrcEvery);
        } else if (arg == "--exception-every") {
            ok = parseInt(value, 1, 1 << 30, &options->exceptionEvery);
        } else if (arg == "--byte-gap-ms") {
            ok = parseInt(value, 0, 60000, &options->byteGapMs);
        } else if (arg == "--delay-ms") {
            ok = parseInt(value, 0, 60000, &options->delayMs);
        } else if (arg == "--burst-ms") {
            ok = parseInt(value, 1, 60000, &options->burstMs);
        } else if (arg == "--split-at") {
            // "4:50" holds back the byte with index 4, the fifth, for 50 ms more, and the rest of
            // the reply follows it.
            const size_t colon = value.find(':');
            ok = colon != std::string::npos && parseInt(value.substr(0, colon), 1, 255, &options->splitAt)
                && parseInt(value.substr(colon + 1), 0, 60000, &options->splitMs);
        } else if (arg == "--tcp") {
            // 0 is a real choice here, a free port, which is why main() tests for tcpPort >= 0.
            ok = parseInt(value, 0, 65535, &options->tcpPort);
        } else if (arg == "--seed") {
            // Read into an int first, as parseInt() writes through an int pointer; the range has
            // no negative values, so the conversion to unsigned keeps the number.
            ok = parseInt(value, 0, 1 << 30, &seed);
            options->seed = unsigned(seed);
        } else {
            *error = "unknown option " + arg;
            return ParseResult::Error;
        }
        if (!ok) {
            *error = "bad value for " + arg + ": " + value;
            return ParseResult::BadValue;
        }
    }
    // Left at 0, the parity would not be compared and a drive with a set rate would also hear a
    // master at odd parity. Done after the loop, so that a --drive-parity on either side of
    // --drive-baud counts.
    if (options->driveBaud > 0 && options->driveParity == 0)
        options->driveParity = 'N';
    // Only now is the address list final: "--variant 5:2 --address 1,5" passes, though address 5
    // was not yet known when the variant was read. The chain stops at the first failure, so error
    // keeps that message.
    if (!servesAll(*options, options->ignoredWords, error) || !servesAll(*options, options->variants, error)
        || !servesAll(*options, options->startValues, error))
        return ParseResult::BadValue;
    return ParseResult::Run;
}
