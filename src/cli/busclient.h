#pragma once

#include "clifailure.h"
#include "comm.h"
#include "drivelink.h"
#include "linequeue.h"
#include "notifier.h"
#include "qtlineclock.h"
#include "qtreplytimer.h"

#include <QString>
#include <QTextStream>
#include <vector>

// The link's messages collected instead of shown: a script reads the
// outcome of each transaction, not the texts of the window's boxes.
class CollectingNotifier : public Notifier {
public:
    void message(const QString &text) override { last = text; }
    void error(const QString &text, const QString &) override { last = text; }
    QString last;
};

// Transactions with drives on one bus, one at a time, each waited for:
// the shared link run on a local event loop. Every failure is thrown as a
// CliFailure naming the port and the address.
class BusClient {
public:
    struct Settings {
        QString port;
        int32_t baud = 9600;
        Comm::Parity parity = Comm::Parity::None;
        int stopBits = 1;
        DriveLink::EchoMode echo = DriveLink::EchoMode::Auto;
        int timeoutMs = 0; // 0: from the line time of each transaction
        int retries = 2;   // sends after the first
    };

    // notes, when given, is told what an opening found (the device server's
    // line at another rate than asked).
    BusClient(Comm &comm, const Settings &settings, QTextStream *notes = nullptr);
    ~BusClient();

    void open();
    void close();
    void setBaud(int32_t baud);
    // Reopens the port with these settings if it was open.
    void setLine(int32_t baud, Comm::Parity parity);
    bool isOpen() const { return m_comm.isOpen(); }
    void setAddress(uint8_t address) { m_link.setTerminalAddress(address); }
    uint8_t address() const { return m_link.terminalAddress(); }
    const Settings &settings() const { return m_settings; }

    // Registers 0x8000 + firstWord on.
    std::vector<uint16_t> read(int firstWord, int count);
    RegisterBlock readAll();
    // Write-single, confirmed by its acknowledgement.
    void write(int word, uint16_t value);
    // How the last write that threw ended: a refused one was not carried out.
    const DriveLink::Failure &writeFailure() const { return m_writeFailure; }
    // Whether that write went out at all: not when the port had closed before it.
    bool writeSent() const { return m_writeSent; }
    // Line time of a transaction with so many bytes each way.
    int lineMs(int requestBytes, int replyBytes) const;
    // The wait for an answer, unless --timeout gives one: as the window waits.
    int timeoutMs(int requestBytes, int replyBytes) const;

    QString where() const; // "address 3 on /dev/ttyUSB0"
    // For a walk of its own over the bus, such as a search.
    DriveLink &link() { return m_link; }

private:
    enum class Outcome { Pending, Answered, TimedOut, Refused, Lost };
    void requireOpen(const QString &what) const;
    Outcome transact(LineRequest request, int timeoutMs);
    void runTransaction(const QString &what, const LineRequest &request, int timeoutMs);

    Comm &m_comm;
    Settings m_settings;
    QTextStream *m_noteStream;
    QtReplyTimer m_timer;
    QtLineClock m_clock;
    CollectingNotifier m_notes;
    DriveLink m_link;
    LineUser m_user{m_link, LinePriority::User};
    std::vector<uint16_t> m_words;
    Outcome m_outcome = Outcome::Pending;
    DriveLink::Failure m_failure; // of the transaction last ended
    DriveLink::Failure m_writeFailure;
    bool m_writeSent = false;
    bool m_opened = false; // by open(), not yet closed by close(): a closed port was lost
    QString m_lostReason;
};
