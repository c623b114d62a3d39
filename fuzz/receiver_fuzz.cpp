// Feeds the drive link arbitrary chunks of received bytes, clock moves,
// timer expiries and the user's commands, and checks that nothing reaches
// the parameter image but a valid answer to the request in flight: a read
// reply, or the acknowledgement of a write, which commits the written value.
// Every transaction ends exactly once, through itself: a write whose timeout
// ran is settled by a read of its registers, and an acknowledgement arriving
// after that (the script can send one late on purpose) never commits anything.
#include "comm.h"
#include "drivecommands.h"
#include "drivelink.h"
#include "imagenews.h"
#include "linequeue.h"
#include "lostwrite.h"
#include "manualtimer.h"
#include "notifier.h"
#include "parameterimage.h"
#include "progress.h"
#include "unanswered.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

struct FuzzComm : Comm {
    void setCommName(const QString &) override {}
    QString commName() const override { return {}; }
    void setBaudRate(int32_t baud) override { m_baud = baud; }
    int32_t baudRate() const override { return m_baud; }
    void startComm() override { m_open = true; }
    void stopComm() override { m_open = false; }
    bool isOpen() const override { return m_open; }
    bool writeCommData(const uint8_t *, int length) override { return m_open && length > 0; }
    void receive(const uint8_t *data, int length) { deliver(data, length); }

    int32_t m_baud = 9600;
    bool m_open = true;
};

struct CountingNotifier : Notifier {
    void message(const QString &) override { ++boxes; }
    void error(const QString &, const QString &) override { ++boxes; }
    int boxes = 0;
};

[[noreturn]] void fail(const char *what)
{
    std::fprintf(stderr, "receiver_fuzz: %s\n", what);
    std::abort();
}

// Reads the script byte by byte; zeros once it is used up.
struct Script {
    const uint8_t *data;
    size_t size;
    size_t at = 0;
    bool done() const { return at >= size; }
    uint8_t next() { return at < size ? data[at++] : 0; }
};

constexpr int32_t kBauds[] = {1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200};

bool occursIn(const std::vector<uint8_t> &stream, const std::vector<uint8_t> &frame)
{
    return std::search(stream.begin(), stream.end(), frame.begin(), frame.end()) != stream.end();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzComm comm;
    ManualClock clock;
    ManualTimer timer(clock, DriveLink::kTimerStartIntervalMs);
    CountingNotifier notes;
    DriveLink link(comm, timer, notes, clock);
    ParameterImage image;
    ImageNews news;
    Progress progress(link.queue());
    LostWrite lostWrite(link, image, news, notes, progress);
    Unanswered unanswered(progress, notes, &lostWrite);
    DriveCommands commands(link, image, notes, progress, unanswered);
    LineUser user(link, LinePriority::User);
    std::vector<uint8_t> received; // every byte handed to the receiver
    // One flag per edit: set once its own write ended unanswered, after
    // which no acknowledgement may commit it. Edits wait their turn on the
    // line, so another write's timeout settles none but its own.
    std::vector<std::shared_ptr<bool>> edits;
    std::vector<uint8_t> lastAck;

    link.setTerminalAddress(1);
    link.hooks().storeWords = [&](int first, const std::vector<uint16_t> &words, bool) {
        const int count = int(words.size());
        if (first < 0 || count < 1 || first + count > kImageWords)
            fail("words stored outside the image");
        const auto &request = link.inFlight();
        if (!request || request->function != 3)
            fail("a read reply stored while no read is in flight");
        const bool whole = first == 0 && count == kImageWords;
        const bool asked = request->start == 0x8000 + first && request->value == count;
        if (!whole && !asked)
            fail("a read reply stored that does not answer the read in flight");
        // The reply these words came from must be a valid frame on the line.
        std::vector<uint8_t> frame{link.terminalAddress(), 3, uint8_t(2 * count)};
        for (uint16_t w : words) {
            frame.push_back(uint8_t(w >> 8));
            frame.push_back(uint8_t(w));
        }
        const uint16_t crc = ModbusCrc16(frame.data(), uint16_t(frame.size()));
        frame.push_back(uint8_t(crc));
        frame.push_back(uint8_t(crc >> 8));
        if (!occursIn(received, frame))
            fail("stored words that no valid reply carried");
        for (int i = 0; i < count; ++i)
            image.setWord(first + i, words[size_t(i)]);
    };
    // Each transaction's end counts here: more than one is a fault.
    const auto once = [&](const std::shared_ptr<int> &ends) {
        if (++*ends > 1)
            fail("a transaction ended twice");
    };

    Script s{data, size};
    while (!s.done()) {
        const uint8_t op = s.next();
        switch (op % 13) {
        case 0:
        case 1:
        case 2: { // a chunk from the line
            const size_t n = std::min<size_t>(1 + op / 13 % 16 * 8 + s.next() % 8, s.size - s.at);
            std::vector<uint8_t> chunk(s.data + s.at, s.data + s.at + n);
            s.at += n;
            if (chunk.empty())
                break;
            received.insert(received.end(), chunk.begin(), chunk.end());
            comm.receive(chunk.data(), int(chunk.size()));
            break;
        }
        case 3: // time passes: microseconds up to about 65 ms
            clock.advanceUs(int64_t(s.next()) << 8 | s.next());
            break;
        case 4: // a long silence
            clock.advance(int(s.next()) * 4);
            break;
        case 5:
            commands.Button12Click(s.next() & 1);
            break;
        case 6: {
            const uint8_t which = s.next() % 4;
            if (which == 0)
                commands.Button17Click();
            else if (which == 1)
                commands.Button5Click();
            else if (which == 2)
                commands.Button4Click();
            else
                commands.Button3Click();
            break;
        }
        case 7: {
            const uint16_t start = uint16_t(0x7FF0 + s.next() % 0x40);
            auto ends = std::make_shared<int>(0);
            user.send(LineRequest::read(start, uint16_t(s.next() % 40)), [&, ends](const LineEnd &) { once(ends); });
            break;
        }
        case 8: { // an edit: the value reaches the image only on its acknowledgement
            const uint8_t kind = s.next();
            const uint16_t reg = uint16_t(0x8000 + kind % 32);
            const uint16_t value = uint16_t(s.next() << 8 | s.next());
            std::vector<uint8_t> ack;
            LineRequest write;
            if (kind & 0x80) {
                const uint16_t count = uint16_t(1 + value % 4);
                write = LineRequest::writeMany(reg, std::vector<uint16_t>(count, value));
                ack = {link.terminalAddress(), 16, uint8_t(reg >> 8), uint8_t(reg), 0, uint8_t(count)};
            } else {
                write = LineRequest::write(reg, value);
                ack = {link.terminalAddress(), 6, uint8_t(reg >> 8), uint8_t(reg), uint8_t(value >> 8), uint8_t(value)};
            }
            const uint16_t crc = ModbusCrc16(ack.data(), uint16_t(ack.size()));
            ack.push_back(uint8_t(crc));
            ack.push_back(uint8_t(crc >> 8));
            lastAck = ack;
            auto settled = std::make_shared<bool>(false);
            edits.push_back(settled);
            auto ends = std::make_shared<int>(0);
            user.send(std::move(write), [&, ack, reg, value, settled, ends](const LineEnd &end) {
                once(ends);
                if (!end.answered) {
                    *settled = true;
                    unanswered.tellWrite(end);
                    return;
                }
                if (*settled)
                    fail("a write committed by an acknowledgement after its timeout");
                // The acknowledgement carries the address the write went to.
                std::vector<uint8_t> sent = ack;
                sent[0] = link.terminalAddress();
                const uint16_t crc = ModbusCrc16(sent.data(), 6);
                sent[6] = uint8_t(crc);
                sent[7] = uint8_t(crc >> 8);
                if (!occursIn(received, sent))
                    fail("a write committed that no valid acknowledgement confirmed");
                if (end.request.function != ack[1] || end.request.start != reg)
                    fail("an acknowledgement taken for another request");
                image.setWord(reg - 0x8000, value);
            });
            break;
        }
        case 9:
            comm.setBaudRate(kBauds[s.next() % 8]);
            break;
        case 10: // the port closed or opened
            link.resetReceiver();
            break;
        case 11:
            link.setTerminalAddress(s.next());
            break;
        case 12: // the last write's acknowledgement, perhaps long after its timeout
            if (!lastAck.empty()) {
                received.insert(received.end(), lastAck.begin(), lastAck.end());
                comm.receive(lastAck.data(), int(lastAck.size()));
            }
            break;
        }
    }
    // Whatever was left pending runs out.
    clock.advance(20000);
    return 0;
}
