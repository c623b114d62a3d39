// Measures "Read Data to PC" from click to display against bldc-drive-sim
// over a pty: transactions per second, latency, and the tool's own share
// (click handler plus receive-to-display), which excludes the drive's and
// the line's time.
#include "drivelink.h"
#include "drivesession.h"
#include "filechooser.h"
#include "main.h"
#include "notifier.h"
#include "qtlineclock.h"
#include "qtreplytimer.h"
#include "serialcomm.h"
#include "ui_main.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <vector>

#include <modbus.h>

namespace {

// Both names come back as null strings, so the form gets the chooser it requires and no file
// dialog can open and hold up the run.
struct NoFiles : FileChooser {
    QString openFileName() override { return {}; }
    QString saveFileName() override { return {}; }
};

// Stands in for message boxes, which would wait for a click: the text goes to stderr and the count
// decides main's exit status.
struct CountingNotifier : Notifier {
    int boxes = 0;
    void message(const QString &text) override { ++boxes, std::fprintf(stderr, "message: %s\n", qPrintable(text)); }
    void error(const QString &text, const QString &) override { ++boxes, std::fprintf(stderr, "error: %s\n", qPrintable(text)); }
};

// Nearest rank over a sorted copy, so the caller's order is kept. For 1000 values p 0.5 gives
// index 500, and p 0.99 gives 0.99 * 999 + 0.5 = 989.51, cut to index 989. v must hold at least
// one value, as size() - 1 wraps on an empty one.
double percentile(std::vector<double> v, double p)
{
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5))];
}

} // namespace

int main(int argc, char **argv)
{
    // Has to come before QApplication, which picks its platform plugin when constructed. A value
    // already set is kept, so the run can use a real display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int transactions = argc > 1 ? std::atoi(argv[1]) : 1000;
    const QString baud = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();

    QProcess sim;
    QStringList options;
    if (!baud.isEmpty())
        options << QStringLiteral("--baud") << baud;
    sim.start(QStringLiteral(BLDC_SIM_PATH), options);
    if (!sim.waitForStarted() || !sim.waitForReadyRead(5000))
        return 1;
    // The simulator's first output line is the path of its pty; trimming drops the newline.
    const QString device = QString::fromLocal8Bit(sim.readLine()).trimmed();

    QTemporaryDir folder;
    // Each object is handed ones declared above it, so the order matters; destruction runs in
    // reverse, the form going first.
    SerialComm comm;
    QtReplyTimer timer(DriveLink::kTimerStartIntervalMs);
    QtLineClock lineClock;
    CountingNotifier notes;
    NoFiles files;
    DriveLink link(comm, timer, notes, lineClock);
    DriveSession session(link, notes);
    TForm1 form(AppContext{comm, link, session, notes, files, folder.path(), folder.filePath("dev")});
    Ui::TForm1 &ui = *form.ui();
    ui.ComSelBox->setEditText(device);
    ui.ComboBox2->setEditText(baud.isEmpty() ? QStringLiteral("115200") : baud);
    ui.Button13->click();

    QElapsedTimer clock;
    clock.start();
    qint64 lastChunkNs = 0, displayedNs = 0;
    int displays = 0;
    // Stamped before the link sees the bytes, so parsing counts as the tool's time. When a reply
    // comes in several chunks, the last one's stamp stands.
    comm.setReceiveHandler([&](const uint8_t *data, int length) {
        lastChunkNs = clock.nsecsElapsed();
        link.Comm1ReceiveData(data, length);
    });
    QEventLoop waiting;
    // The stamp follows the display call, so filling the form's fields is part of the latency;
    // painting isn't waited for.
    link.hooks().fullDisplay = [&] {
        form.ServoPrarDisplay();
        displayedNs = clock.nsecsElapsed();
        ++displays;
        waiting.quit();
    };
    // Ends a wait that gets no reply within 5 s; displays is then unchanged, which the loop below
    // takes as failure.
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, &waiting, [&] { waiting.quit(); });

    std::vector<double> totalMs, ownMs;
    QElapsedTimer wall;
    wall.start();
    for (int i = 0; i < transactions; ++i) {
        const int before = displays;
        const qint64 t0 = clock.nsecsElapsed();
        ui.Button12->click();
        const qint64 t1 = clock.nsecsElapsed();
        watchdog.start(5000);
        // A display made during the click has already called quit(), which a later exec() would
        // not notice: it would sit until the watchdog fires.
        if (displays == before)
            waiting.exec();
        watchdog.stop();
        if (displays == before) {
            std::fprintf(stderr, "no reply to transaction %d\n", i);
            return 1;
        }
        totalMs.push_back(double(displayedNs - t0) / 1e6);
        // With the click from 0 to 40 us, the last chunk at 1000 us and the display at 1060 us,
        // the total is 1.06 ms and the tool's share 0.04 + 0.06 = 0.1 ms.
        ownMs.push_back(double((t1 - t0) + (displayedNs - lastChunkNs)) / 1e6);
    }
    const double seconds = double(wall.nsecsElapsed()) / 1e9;
    ui.Button13->click(); // the port goes to the reference master

    // The reference: a bare libmodbus master, same pty, same drive, same run.
    std::vector<double> referenceMs;
    modbus_t *ctx = modbus_new_rtu(qPrintable(device), baud.isEmpty() ? 115200 : baud.toInt(), 'N', 8, 1);
    if (!ctx || modbus_set_slave(ctx, 1) != 0 || modbus_connect(ctx) != 0) {
        std::fprintf(stderr, "libmodbus cannot open %s\n", qPrintable(device));
        return 1;
    }
    // 5 s and 0 us, the same patience the watchdog gives the tool.
    modbus_set_response_timeout(ctx, 5, 0);
    uint16_t regs[32];
    for (int i = 0; i < transactions; ++i) {
        const qint64 t0 = clock.nsecsElapsed();
        // Returns the number of registers read, or -1 on an error, so anything but 32 ends the
        // run.
        if (modbus_read_registers(ctx, 0x8000, 32, regs) != 32) {
            std::fprintf(stderr, "libmodbus: no reply to transaction %d\n", i);
            return 1;
        }
        referenceMs.push_back(double(clock.nsecsElapsed() - t0) / 1e6);
    }
    modbus_close(ctx);
    modbus_free(ctx);
    sim.terminate();
    sim.waitForFinished();
    std::printf("transactions        %d (%s)\n", transactions,
                baud.isEmpty() ? "unpaced drive" : qPrintable(baud + QStringLiteral(" baud")));
    std::printf("per second          %.0f\n", transactions / seconds);
    std::printf("latency median      %.3f ms\n", percentile(totalMs, 0.5));
    std::printf("latency p99         %.3f ms\n", percentile(totalMs, 0.99));
    std::printf("tool's share median %.3f ms\n", percentile(ownMs, 0.5));
    std::printf("tool's share p99    %.3f ms\n", percentile(ownMs, 0.99));
    if (!baud.isEmpty()) {
        // 8 request bytes and 69 reply bytes of 10 bits each.
        const double lineMs = 77 * 10 * 1000.0 / baud.toDouble();
        // At 115200 baud the 770 bits take 6.684 ms; what is left of the latency is the drive's
        // turnaround and the software's time.
        std::printf("line time           %.3f ms\n", lineMs);
        std::printf("over line time      median %.3f ms, p99 %.3f ms\n", percentile(totalMs, 0.5) - lineMs,
                    percentile(totalMs, 0.99) - lineMs);
    }
    std::printf("libmodbus median    %.3f ms (p99 %.3f ms)\n", percentile(referenceMs, 0.5),
                percentile(referenceMs, 0.99));
    std::printf("tool / libmodbus    %.3f (medians)\n", percentile(totalMs, 0.5) / percentile(referenceMs, 0.5));
    // A run whose reads were all answered still fails if the tool raised a message or an error.
    return notes.boxes == 0 ? 0 : 1;
}
