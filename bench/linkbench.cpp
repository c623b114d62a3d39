// Measures what a user gets from the tool against a bare libmodbus master on
// the same device, in the same run, so that every figure is a ratio; the two
// take turns on the device, a block at a time:
//   linkbench read     [options]  "Read Data to PC": 500 at most, one every 20 ms and each
//                                 painted, click to display done (and painted); then N back
//                                 to back, their time and CPU per read
//   linkbench download [options]  a 24-register download from "Load From File"; with
//                                 --from-file each one from an idle window through the
//                                 button and its file dialog, timed from its first request
//                                 on the line, the reference's from idle too
//   linkbench startup  [options]  program start to the first painted window, and its RSS
//   linkbench poll     [options]  the Monitor page polling: sample rate, CPU share, RSS at start and end
// Options: --n N (transactions), --baud B (paced drive and port rate),
// --device PATH (any Modbus slave at address 1; default: a bldc-drive-sim of
// its own), --shown (a real window; needs a display, such as Xvfb).
// Poll options: --seconds S (measured run, default 60), --interval MS
// (default 100), --prefill (ten minutes of samples in the charts from the
// start, so a short run shows the full charts' cost), --span S (the charts'
// time span, as zoomed with the wheel; default 600).
// Prints one "key value" line per figure.
#include "application.h"
#include "monitorpage.h"
#include "pollscheduler.h"
#include "timechart.h"
#include "download.h"
#include "drivesession.h"
#include "imagenews.h"
#include "framelog.h"
#include "parameterimage.h"
#include "paramfile.h"
#include "ui_main.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLineEdit>
#include <QWindow>
#include <QEventLoop>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <memory>
#include <fcntl.h>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

#include <modbus.h>

namespace {

struct Options {
    QString mode;
    int n = 0;
    int baud = 0;
    QString device;
    bool shown = false;
    int seconds = 60;
    int intervalMs = 100;
    bool prefill = false;
    int spanS = 600;
    bool fromFile = false;
};

int64_t monotonicNs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

double cpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// From /proc/self/status, read without iostreams, whose set-up would add
// pages of its own to what is measured.
long rssKb()
{
    const int fd = ::open("/proc/self/status", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    char buf[4096];
    const ssize_t n = ::read(fd, buf, sizeof buf - 1);
    ::close(fd);
    if (n <= 0)
        return -1;
    buf[n] = '\0';
    const char *line = std::strstr(buf, "VmRSS:");
    return line ? std::atol(line + 6) : -1;
}

double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5))];
}

void report(const char *key, double value)
{
    std::printf("%s %.4f\n", key, value);
}

// The loop waitFor() runs, made once so that waiting adds no work of its own
// to what is measured; what the bench watches quits it at once.
QEventLoop *g_loop = nullptr;
bool g_waiting = false;

void wake()
{
    if (g_waiting)
        g_loop->quit();
}

// Times the window's paints: each update of the main window, after it is done.
struct PaintWatch : QObject {
    QWidget *window = nullptr;
    bool inside = false;
    int64_t lastPaintedNs = 0;
    int paints = 0;
    std::vector<int64_t> paintedNs; // every paint's end
    bool eventFilter(QObject *watched, QEvent *e) override
    {
        if (watched != window || e->type() != QEvent::UpdateRequest || inside)
            return false;
        inside = true;
        QCoreApplication::sendEvent(watched, e);
        inside = false;
        lastPaintedNs = monotonicNs();
        paintedNs.push_back(lastPaintedNs);
        ++paints;
        wake();
        return true;
    }
};

// Runs the event loop until done() or 5 s, checking whenever something the
// bench watches has happened, and every 50 ms besides.
bool waitFor(const std::function<bool()> &done)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > 5000)
            return false;
        g_waiting = true;
        g_loop->exec();
        g_waiting = false;
    }
    return true;
}

// Shows the program's window and waits for its first paint, timing its
// paints from then on; false when it was never painted.
bool showAndWatch(QApplication &app, Application &program, PaintWatch &paints)
{
    paints.window = &program.window();
    app.installEventFilter(&paints);
    program.show();
    if (waitFor([&] { return paints.paints > 0; }))
        return true;
    std::fprintf(stderr, "linkbench: the window was never painted\n");
    return false;
}

// The device and rate as a user types them into "Port:" and "Rate:".
void typeLinkSettings(Ui::TForm1 &ui, const Options &o)
{
    ui.ComSelBox->setEditText(o.device);
    ui.ComboBox2->setEditText(QString::number(o.baud > 0 ? o.baud : 115200));
}

// Reads as a user clicks them: one every period, the machine idle between
// them, for the tool and the reference alike (an idle machine answers a
// first request more slowly than one still busy with the last).
constexpr int64_t kPeriodNs = 20'000'000;

int pacedCount(const Options &o)
{
    return std::max(1, std::min(o.n, 500));
}

void sleepUntil(int64_t ns)
{
    const timespec ts{time_t(ns / 1'000'000'000), long(ns % 1'000'000'000)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
    }
}

// The tool waits in its event loop, so that it paints and reads meanwhile.
void idleUntil(int64_t ns)
{
    const int64_t left = ns - monotonicNs();
    if (left <= 0)
        return;
    QEventLoop loop;
    QTimer::singleShot(int((left + 999'999) / 1'000'000), Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}


// The user in the file dialog that the next "Load From File" opens: once it
// is on the screen and a period has passed, the file is chosen (its time in
// *chosenNs) and the dialog accepted, as Enter would.
void acceptDialogWith(const QString &file, int64_t *chosenNs)
{
    auto *poll = new QTimer;
    auto shownNs = std::make_shared<int64_t>(0);
    QObject::connect(poll, &QTimer::timeout, poll, [=] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (!dialog || !dialog->windowHandle() || !dialog->windowHandle()->isExposed())
            return;
        if (*shownNs == 0)
            *shownNs = monotonicNs();
        if (monotonicNs() - *shownNs < kPeriodNs)
            return;
        poll->deleteLater();
        poll->stop();
        // Typed into its name field, which has the focus.
        auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        if (name)
            name->setText(file);
        *chosenNs = monotonicNs();
        static_cast<QDialog *>(dialog)->accept(); // the file dialog's own checks, as Enter would
    });
    poll->start(5);
}

// What one side, the tool or the reference, measured over all blocks.
struct Side {
    std::vector<double> pacedMs;  // reads one a period
    std::vector<double> burstMs;  // reads or downloads back to back
    double cpuS = 0;              // over the back-to-back reads, or the downloads
    int cpuCount = 0;
};

// The tool and the reference take turns on the device, a block each, so that
// the machine's changing load falls on both alike.
constexpr int kBlocks = 10;

int blockShare(int total, int block)
{
    return total / kBlocks + (block < total % kBlocks ? 1 : 0);
}

int runTool(const Options &o, QApplication &app)
{
    const bool reading = o.mode == QLatin1String("read");
    QTemporaryDir folder;
    Application program(app, folder.path());
    TForm1 &form = program.window();
    Ui::TForm1 &ui = *form.ui();
    PaintWatch paints;
    if (o.shown && !showAndWatch(app, program, paints))
        return 1;
    typeLinkSettings(ui, o);
    // "Open COM Port" and "Close COM Port" are one button.
    auto setToolPort = [&](bool open) {
        if (program.comm().isOpen() != open)
            ui.Button13->click();
        return program.comm().isOpen() == open;
    };

    DriveLink &link = program.link();
    int displays = 0;
    int64_t displayedNs = 0;
    // Back to back, each read's end clicks the next from within the tool's
    // own handling, as a download sends each write from the last one's; the
    // loop is woken only when the chain ends. Told after the window has
    // shown the words: it subscribed first.
    int chained = 0;
    ImageNews &news = program.session().news();
    news.subscribe(&displays, [&](const ImageNews::Change &change) {
        if (change.live)
            return;
        displayedNs = monotonicNs();
        ++displays;
        if (chained <= 0)
            wake();
    });
    int64_t chainT0 = 0;
    std::vector<double> *chainInto = nullptr;
    const auto idle = link.hooks().idle;
    link.hooks().idle = [&] {
        if (idle)
            idle();
        if (chained <= 0 || displayedNs < chainT0)
            return;
        chainInto->push_back(double(displayedNs - chainT0) / 1e6);
        if (--chained > 0) {
            chainT0 = monotonicNs();
            ui.Button12->click();
        } else {
            wake();
        }
    };
    // The last acknowledgement moves the gauge to 100 and ends the download.
    int64_t fullNs = 0;
    program.session().progress().onChange([&](int value) {
        ui.Gauge1->setValue(value); // as the window does
        if (value == 100 && !reading) {
            fullNs = monotonicNs();
            wake();
        }
    });
    // The first request on the line once a file was chosen.
    int64_t firstSentNs = 0;
    bool watchFirst = false;
    link.traffic().watch(&watchFirst, [&](const TrafficRecord &record) {
        if (watchFirst && record.direction == TrafficRecord::Direction::Sent) {
            firstSentNs = monotonicNs();
            watchFirst = false;
        }
    });
    // The watches hold this function's locals: they leave with them.
    struct Unwatch {
        std::function<void()> run;
        ~Unwatch() { run(); }
    } unwatch{[&] {
        news.unsubscribe(&displays);
        link.traffic().unwatch(&watchFirst);
        program.session().progress().onChange([&ui](int value) { ui.Gauge1->setValue(value); });
    }};

    Side tool, ref;
    std::vector<double> paintedMs;
    std::vector<double> chosenToFirstMs; // the file chosen to the first request sent
    int paintsWithin = 0;                // window paints between the first request and the last answer
    long rssAfterFirst = 0;
    int reads = 0;
    auto countRead = [&] {
        if (++reads == 1000)
            rssAfterFirst = rssKb();
    };
    const QString file = folder.filePath(QStringLiteral("set.esp"));
    if (o.fromFile) {
        // The button checks a file as it checks entries: the drive's own values pass.
        if (!setToolPort(true) || (ui.Button12->click(), !waitFor([&] { return displays > 0; })) || !setToolPort(false)) {
            std::fprintf(stderr, "linkbench: no first read from %s\n", qPrintable(o.device));
            return 1;
        }
    }
    SaveServoPraToBinFile(file, program.session().image());
    ParameterDownload &download = program.session().download();
    // The reference writes the 24 registers and reads nothing back.
    download.setVerified(false);
    const std::vector<uint16_t> words(program.session().image().words().begin(),
                                      program.session().image().words().end());

    auto toolBlock = [&](int block) {
        if (!setToolPort(true)) {
            std::fprintf(stderr, "linkbench: cannot open %s\n", qPrintable(o.device));
            return false;
        }
        if (!reading && o.fromFile) {
            for (int i = 0; i < blockShare(o.n, block); ++i) {
                idleUntil(monotonicNs() + kPeriodNs);
                int64_t chosenNs = 0;
                acceptDialogWith(file, &chosenNs);
                watchFirst = true;
                ui.Button11->click();
                if (!waitFor([&] { return !download.running() && fullNs > firstSentNs; })
                    || download.position() != 24) {
                    std::fprintf(stderr, "linkbench: download from the file dialog ended at %d\n",
                                 download.position());
                    return false;
                }
                tool.burstMs.push_back(double(fullNs - firstSentNs) / 1e6);
                chosenToFirstMs.push_back(double(firstSentNs - chosenNs) / 1e6);
                // A paint that ends after the first request held up an answer.
                paintsWithin += int(std::count_if(paints.paintedNs.begin(), paints.paintedNs.end(),
                                                  [&](int64_t t) { return t > firstSentNs && t <= fullNs; }));
                paints.paintedNs.clear();
            }
            return setToolPort(false);
        }
        if (!reading) {
            const double cpu0 = cpuSeconds();
            for (int i = 0; i < blockShare(o.n, block); ++i) {
                LoadBinFileToServoPra(file, program.session().image());
                const int64_t t0 = monotonicNs();
                download.start();
                if (!waitFor([&] { return !download.running(); }) || download.position() != 24) {
                    std::fprintf(stderr, "linkbench: download ended at %d\n", download.position());
                    return false;
                }
                tool.burstMs.push_back(double(monotonicNs() - t0) / 1e6);
            }
            tool.cpuS += cpuSeconds() - cpu0;
            tool.cpuCount += blockShare(o.n, block);
            return setToolPort(false);
        }
        // A user's reads: one a period, each painted before the next, the
        // machine idle in between.
        for (int i = 0; i < blockShare(pacedCount(o), block); ++i) {
            const int64_t start = monotonicNs();
            const int before = displays;
            ui.Button12->click();
            if (!waitFor([&] { return displays > before; })) {
                std::fprintf(stderr, "linkbench: no reply to a read\n");
                return false;
            }
            tool.pacedMs.push_back(double(displayedNs - start) / 1e6);
            countRead();
            if (o.shown) {
                const int64_t done = displayedNs;
                if (!waitFor([&] { return paints.lastPaintedNs > done; })) {
                    std::fprintf(stderr, "linkbench: a read was never painted\n");
                    return false;
                }
                paintedMs.push_back(double(paints.lastPaintedNs - done) / 1e6);
            }
            idleUntil(start + kPeriodNs);
        }
        // Back to back: the window paints at its own pace, and the CPU is
        // what a read costs.
        const int count = blockShare(o.n, block);
        const size_t before = tool.burstMs.size();
        const double cpu0 = cpuSeconds();
        chained = count;
        chainInto = &tool.burstMs;
        chainT0 = monotonicNs();
        ui.Button12->click();
        if (!waitFor([&] { return chained <= 0; })) {
            std::fprintf(stderr, "linkbench: back-to-back reads stopped\n");
            return false;
        }
        tool.cpuS += cpuSeconds() - cpu0;
        tool.cpuCount += count;
        for (size_t i = before; i < tool.burstMs.size(); ++i)
            countRead();
        return setToolPort(false);
    };

    modbus_t *ctx = modbus_new_rtu(qPrintable(o.device), o.baud > 0 ? o.baud : 115200, 'N', 8, 1);
    if (!ctx || modbus_set_slave(ctx, 1) != 0) {
        std::fprintf(stderr, "linkbench: libmodbus cannot be set up\n");
        return 1;
    }
    modbus_set_response_timeout(ctx, 5, 0);
    uint16_t regs[32];
    auto refOnce = [&](std::vector<double> &into) {
        const int64_t t0 = monotonicNs();
        if (reading) {
            if (modbus_read_registers(ctx, 0x8000, 32, regs) != 32) {
                std::fprintf(stderr, "linkbench: libmodbus read: %s\n", modbus_strerror(errno));
                return false;
            }
        } else {
            for (int k : DownloadTable) {
                if (modbus_write_register(ctx, 0x8000 + k, words[size_t(k)]) != 1) {
                    std::fprintf(stderr, "linkbench: libmodbus write: %s\n", modbus_strerror(errno));
                    return false;
                }
            }
        }
        into.push_back(double(monotonicNs() - t0) / 1e6);
        return true;
    };
    auto refBlock = [&](int block) {
        if (modbus_connect(ctx) != 0) {
            std::fprintf(stderr, "linkbench: libmodbus cannot open %s\n", qPrintable(o.device));
            return false;
        }
        modbus_flush(ctx);
        bool ok = true;
        if (reading) {
            for (int i = 0; ok && i < blockShare(pacedCount(o), block); ++i) {
                const int64_t start = monotonicNs();
                ok = refOnce(ref.pacedMs);
                sleepUntil(start + kPeriodNs);
            }
        }
        // From idle, as the tool's from the file dialog.
        for (int i = 0; ok && o.fromFile && i < blockShare(o.n, block); ++i) {
            sleepUntil(monotonicNs() + kPeriodNs);
            ok = refOnce(ref.burstMs);
        }
        const double cpu0 = cpuSeconds();
        for (int i = 0; ok && !o.fromFile && i < blockShare(o.n, block); ++i)
            ok = refOnce(ref.burstMs);
        ref.cpuS += cpuSeconds() - cpu0;
        ref.cpuCount += blockShare(o.n, block);
        modbus_close(ctx);
        return ok;
    };

    for (int block = 0; block < kBlocks; ++block) {
        if (!toolBlock(block) || !refBlock(block)) {
            modbus_free(ctx);
            return 1;
        }
    }
    modbus_free(ctx);
    form.frameLog().flush();
    const long rssEnd = rssKb();
    if (program.notifier().openBox()) {
        std::fprintf(stderr, "linkbench: a box opened\n");
        return 1;
    }

    const double toolCpu = tool.cpuS / std::max(1, tool.cpuCount);
    const double refCpu = ref.cpuS / std::max(1, ref.cpuCount);
    // Back to back, as a download's writes go and as fast as reads can
    // come: the figures the targets are set for.
    report("tool_median_ms", percentile(tool.burstMs, 0.5));
    report("tool_p99_ms", percentile(tool.burstMs, 0.99));
    report("ref_median_ms", percentile(ref.burstMs, 0.5));
    report("ref_p99_ms", percentile(ref.burstMs, 0.99));
    report("ratio", percentile(tool.burstMs, 0.5) / percentile(ref.burstMs, 0.5));
    report("tool_cpu_us", toolCpu * 1e6);
    report("ref_cpu_us", refCpu * 1e6);
    report("cpu_ratio", toolCpu / refCpu);
    // One read a period, each painted before the next, the machine idle in
    // between: both sides start cold.
    if (!tool.pacedMs.empty()) {
        report("paced_tool_median_ms", percentile(tool.pacedMs, 0.5));
        report("paced_ref_median_ms", percentile(ref.pacedMs, 0.5));
        report("paced_ratio", percentile(tool.pacedMs, 0.5) / percentile(ref.pacedMs, 0.5));
    }
    if (!chosenToFirstMs.empty()) {
        report("chosen_to_first_median_ms", percentile(chosenToFirstMs, 0.5));
        report("paints_within_downloads", paintsWithin);
    }
    if (!paintedMs.empty()) {
        report("painted_after_median_ms", percentile(paintedMs, 0.5));
        report("painted_after_p99_ms", percentile(paintedMs, 0.99));
    }
    if (o.baud > 0 && reading) {
        const double lineMs = 77 * 10 * 1000.0 / o.baud; // 8 request and 69 reply bytes
        report("line_ms", lineMs);
        report("over_line_median_ms", percentile(tool.pacedMs, 0.5) - lineMs);
        report("over_line_p99_ms", percentile(tool.pacedMs, 0.99) - lineMs);
    }
    if (rssAfterFirst > 0) {
        report("rss_after_1000_kb", double(rssAfterFirst));
        report("rss_end_kb", double(rssEnd));
    }
    return 0;
}

// Runs the event loop for ms milliseconds.
void runFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// The Monitor page polling the drive with its charts showing: the samples a
// second it gets, the share of one core the whole program takes, and its
// memory at the start and end of the run.
int runPoll(const Options &o, QApplication &app)
{
    QTemporaryDir folder;
    Application program(app, folder.path());
    TForm1 &form = program.window();
    Ui::TForm1 &ui = *form.ui();
    MonitorPage &page = program.monitor();
    PaintWatch paints;
    ui.PageControl1->setCurrentWidget(&page);
    if (o.shown && !showAndWatch(app, program, paints))
        return 1;
    typeLinkSettings(ui, o);
    ui.Button13->click();
    if (!program.comm().isOpen()) {
        std::fprintf(stderr, "linkbench: cannot open %s\n", qPrintable(o.device));
        return 1;
    }
    PollScheduler &poller = page.poller();
    if (o.prefill) {
        // Ten minutes of a motor speeding up and down, up to now.
        const int64_t stepUs = int64_t(o.intervalMs) * 1000;
        const int64_t count = SampleHistory::kKeepUs / stepUs;
        const int64_t end = page.clock().nowUs();
        for (int64_t i = 0; i < count; ++i) {
            PollSample sample;
            sample.us = end - (count - i) * stepUs;
            const double phase = double(i) / 300.0;
            sample.words[VelFeed] = uint16_t(3000 + 2500 * std::sin(phase));
            sample.words[VelFeedback] = uint16_t(3000 + 2500 * std::sin(phase) + (i * 7919) % 9 - 4);
            sample.words[CurFeedback] = uint16_t(int16_t(90 + 60 * std::cos(phase) + (i * 104729) % 7));
            sample.words[SupplyVoltage] = uint16_t(2400 + (i * 31) % 9 - 4);
            sample.words[SvInputVoltage] = uint16_t(32768 + 20000 * std::sin(phase));
            sample.words[WarningStates] = (i / 500) % 7 == 3 ? 0x08 : 0;
            page.history().add(sample);
        }
    }
    poller.setIntervalMs(o.intervalMs);
    page.setSpanUs(int64_t(o.spanS) * 1'000'000);
    page.controls().start->click();
    runFor(2000); // settled: charts made, line running
    if (!poller.running() || poller.samples() == 0) {
        std::fprintf(stderr, "linkbench: no samples from the drive\n");
        return 1;
    }
    const long rssStart = rssKb();
    const int64_t samples0 = poller.samples();
    const int64_t lost0 = poller.unanswered();
    const int redraws0 = page.redraws();
    const int paints0 = paints.paints;
    const double cpu0 = cpuSeconds();
    const int64_t t0 = monotonicNs();
    long rssMid = 0;
    for (int s = 0; s < o.seconds; ++s) {
        runFor(1000);
        if (s == o.seconds / 2)
            rssMid = rssKb();
    }
    const double wallS = double(monotonicNs() - t0) / 1e9;
    const double cpuS = cpuSeconds() - cpu0;
    const long rssEnd = rssKb();
    int points = 0;
    for (TimeChart *chart : {page.speedChart(), page.powerChart()})
        points += chart ? chart->pointCount() : 0;
    page.controls().start->click();
    ui.Button13->click();
    if (program.notifier().openBox()) {
        std::fprintf(stderr, "linkbench: a box opened\n");
        return 1;
    }
    report("interval_ms", o.intervalMs);
    report("span_s", o.spanS);
    report("seconds", wallS);
    report("samples_per_s", double(poller.samples() - samples0) / wallS);
    report("unanswered", double(poller.unanswered() - lost0));
    report("cpu_percent", 100.0 * cpuS / wallS);
    report("redraws_per_s", double(page.redraws() - redraws0) / wallS);
    report("window_paints_per_s", double(paints.paints - paints0) / wallS);
    report("history_samples", double(page.history().size()));
    report("chart_points", points);
    report("rss_start_kb", double(rssStart));
    report("rss_mid_kb", double(rssMid));
    report("rss_end_kb", double(rssEnd));
    return 0;
}

// One start of the program's objects, timed from the spawn by the parent.
int runStartupChild(QApplication &app)
{
    const int64_t spawnedNs = qEnvironmentVariable("LINKBENCH_SPAWN_NS").toLongLong();
    QTemporaryDir folder;
    Application program(app, folder.path());
    PaintWatch paints;
    if (!showAndWatch(app, program, paints))
        return 1;
    report("startup_ms", double(paints.lastPaintedNs - spawnedNs) / 1e6);
    report("rss_kb", double(rssKb()));
    return 0;
}

int runStartup(const Options &o, const char *self)
{
    std::vector<double> ms, rss;
    for (int i = 0; i < std::max(o.n, 1); ++i) {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("LINKBENCH_SPAWN_NS"), QString::number(monotonicNs()));
        child.setProcessEnvironment(env);
        child.start(QString::fromLocal8Bit(self), {QStringLiteral("startup-child")});
        if (!child.waitForFinished(10000) || child.exitCode() != 0) {
            std::fprintf(stderr, "linkbench: start-up run failed: %s\n", child.readAllStandardError().constData());
            return 1;
        }
        for (const QByteArray &line : child.readAllStandardOutput().split('\n')) {
            const QList<QByteArray> kv = line.split(' ');
            if (kv.size() == 2 && kv[0] == "startup_ms")
                ms.push_back(kv[1].toDouble());
            if (kv.size() == 2 && kv[0] == "rss_kb")
                rss.push_back(kv[1].toDouble());
        }
    }
    report("startup_median_ms", percentile(ms, 0.5));
    report("startup_max_ms", percentile(ms, 1.0));
    report("startup_rss_kb", percentile(rss, 0.5));
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    Options o;
    if (argc < 2) {
        std::fprintf(stderr, "usage: linkbench read|download|startup|poll [--n N] [--baud B] [--device PATH] [--shown] [--seconds S] [--interval MS] [--prefill] [--span S] [--from-file]\n");
        return 2;
    }
    o.mode = QString::fromLocal8Bit(argv[1]);
    for (int i = 2; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--shown")
            o.shown = true;
        else if (a == "--n" && i + 1 < argc)
            o.n = std::atoi(argv[++i]);
        else if (a == "--baud" && i + 1 < argc)
            o.baud = std::atoi(argv[++i]);
        else if (a == "--device" && i + 1 < argc)
            o.device = QString::fromLocal8Bit(argv[++i]);
        else if (a == "--seconds" && i + 1 < argc)
            o.seconds = std::max(1, std::atoi(argv[++i]));
        else if (a == "--interval" && i + 1 < argc)
            o.intervalMs = std::atoi(argv[++i]);
        else if (a == "--from-file")
            o.fromFile = true;
        else if (a == "--prefill")
            o.prefill = true;
        else if (a == "--span" && i + 1 < argc)
            o.spanS = std::atoi(argv[++i]);
        else {
            std::fprintf(stderr, "linkbench: unknown option %s\n", a.c_str());
            return 2;
        }
    }
    const bool startup = o.mode.startsWith(QLatin1String("startup"));
    if (!startup && !o.shown && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QEventLoop waiting;
    g_loop = &waiting;
    QTimer tick;
    tick.setInterval(50);
    QObject::connect(&tick, &QTimer::timeout, [] { wake(); });
    tick.start();
    if (o.mode == QLatin1String("startup-child"))
        return runStartupChild(app);
    if (o.mode == QLatin1String("startup"))
        return runStartup(o, argv[0]);
    if (o.mode != QLatin1String("read") && o.mode != QLatin1String("download") && o.mode != QLatin1String("poll")) {
        std::fprintf(stderr, "linkbench: unknown mode %s\n", qPrintable(o.mode));
        return 2;
    }
    if (o.n <= 0)
        o.n = o.mode == QLatin1String("read") ? 1000 : 100;

    QProcess sim;
    if (o.device.isEmpty()) {
        QStringList simOptions;
        if (o.baud > 0)
            simOptions << QStringLiteral("--baud") << QString::number(o.baud);
        sim.start(QStringLiteral(BLDC_SIM_PATH), simOptions);
        if (!sim.waitForStarted() || !sim.waitForReadyRead(5000)) {
            std::fprintf(stderr, "linkbench: the simulated drive did not start\n");
            return 1;
        }
        o.device = QString::fromLocal8Bit(sim.readLine()).trimmed();
    }
    const int rc = o.mode == QLatin1String("poll") ? runPoll(o, app) : runTool(o, app);
    if (sim.state() != QProcess::NotRunning) {
        sim.terminate();
        sim.waitForFinished();
    }
    return rc;
}
