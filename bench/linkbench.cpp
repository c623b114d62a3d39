// Measures what a user gets from the tool against a bare libmodbus master on
// the same device, in the same run, so that every figure is a ratio:
//   linkbench read     [options]  "Read Data to PC", click to display done (and painted)
//   linkbench download [options]  a 24-register download from "Load From File"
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
#include "framelog.h"
#include "parameterimage.h"
#include "paramfile.h"
#include "ui_main.h"

#include <QApplication>
#include <QElapsedTimer>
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
#include <fstream>
#include <string>
#include <sys/resource.h>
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

long rssKb()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atol(line.c_str() + 6);
    }
    return -1;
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

// The loop waitFor() runs; what the bench watches quits it at once.
QEventLoop *g_waiting = nullptr;

void wake()
{
    if (g_waiting)
        g_waiting->quit();
}

// Runs the event loop until done() or 5 s, checking whenever something the
// bench watches has happened, and every millisecond besides.
// Times the window's paints: each update of the main window, after it is done.
struct PaintWatch : QObject {
    QWidget *window = nullptr;
    bool inside = false;
    int64_t lastPaintedNs = 0;
    int paints = 0;
    bool eventFilter(QObject *watched, QEvent *e) override
    {
        if (watched != window || e->type() != QEvent::UpdateRequest || inside)
            return false;
        inside = true;
        QCoreApplication::sendEvent(watched, e);
        inside = false;
        lastPaintedNs = monotonicNs();
        ++paints;
        wake();
        return true;
    }
};

bool waitFor(const std::function<bool()> &done)
{
    QElapsedTimer t;
    t.start();
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(1);
    QObject::connect(&poll, &QTimer::timeout, &loop, &QEventLoop::quit);
    poll.start();
    while (!done()) {
        if (t.elapsed() > 5000)
            return false;
        g_waiting = &loop;
        loop.exec();
        g_waiting = nullptr;
    }
    return true;
}

modbus_t *referenceMaster(const Options &o)
{
    modbus_t *ctx = modbus_new_rtu(qPrintable(o.device), o.baud > 0 ? o.baud : 115200, 'N', 8, 1);
    if (!ctx || modbus_set_slave(ctx, 1) != 0 || modbus_connect(ctx) != 0) {
        std::fprintf(stderr, "linkbench: libmodbus cannot open %s\n", qPrintable(o.device));
        std::exit(1);
    }
    modbus_set_response_timeout(ctx, 5, 0);
    modbus_flush(ctx);
    return ctx;
}

int runTool(const Options &o, QApplication &app)
{
    QTemporaryDir folder;
    Application program(app, folder.path());
    TForm1 &form = program.window();
    Ui::TForm1 &ui = *form.ui();
    PaintWatch paints;
    paints.window = &form;
    if (o.shown) {
        app.installEventFilter(&paints);
        program.show();
        if (!waitFor([&] { return paints.paints > 0; })) {
            std::fprintf(stderr, "linkbench: the window was never painted\n");
            return 1;
        }
    }
    ui.ComSelBox->setEditText(o.device);
    ui.ComboBox2->setEditText(QString::number(o.baud > 0 ? o.baud : 115200));
    ui.Button13->click();
    if (!program.comm().isOpen()) {
        std::fprintf(stderr, "linkbench: cannot open %s\n", qPrintable(o.device));
        return 1;
    }

    DriveLink &link = program.link();
    int displays = 0;
    int64_t displayedNs = 0;
    const auto show = link.hooks().fullDisplay;
    link.hooks().fullDisplay = [&] {
        show();
        displayedNs = monotonicNs();
        ++displays;
        wake();
    };

    std::vector<double> doneMs, paintedMs;
    long rssAfterFirst = 0;
    const double cpu0 = cpuSeconds();
    if (o.mode == QLatin1String("read")) {
        for (int i = 0; i < o.n; ++i) {
            const int before = displays;
            const int64_t t0 = monotonicNs();
            ui.Button12->click();
            if (!waitFor([&] { return displays > before; })) {
                std::fprintf(stderr, "linkbench: no reply to read %d\n", i);
                return 1;
            }
            doneMs.push_back(double(displayedNs - t0) / 1e6);
            if (o.shown) {
                const int64_t done = displayedNs;
                if (!waitFor([&] { return paints.lastPaintedNs > done; })) {
                    std::fprintf(stderr, "linkbench: read %d was never painted\n", i);
                    return 1;
                }
                paintedMs.push_back(double(paints.lastPaintedNs - done) / 1e6);
            }
            if (i == std::min(999, o.n - 1))
                rssAfterFirst = rssKb();
        }
    } else {
        const QString file = folder.filePath(QStringLiteral("set.esp"));
        SaveServoPraToBinFile(file, program.session().image());
        ParameterDownload &download = program.session().download();
        // The reference writes the 24 registers and reads nothing back.
        download.setVerified(false);
        for (int i = 0; i < o.n; ++i) {
            const int64_t t0 = monotonicNs();
            LoadBinFileToServoPra(file, program.session().image());
            download.start();
            if (!waitFor([&] { return !download.running(); }) || download.position() != 24) {
                std::fprintf(stderr, "linkbench: download %d ended at %d\n", i, download.position());
                return 1;
            }
            doneMs.push_back(double(monotonicNs() - t0) / 1e6);
        }
    }
    const double toolCpu = (cpuSeconds() - cpu0) / o.n;
    form.frameLog().flush();
    const long rssEnd = rssKb();
    // Answers still on their way go to the tool, not to the reference.
    const int quietMs = o.baud > 0 ? 2 * 69 * 10 * 1000 / o.baud + 300 : 100;
    QEventLoop quiet;
    QTimer::singleShot(quietMs, &quiet, &QEventLoop::quit);
    quiet.exec();
    ui.Button13->click(); // the port goes to the reference master
    if (program.notifier().openBox()) {
        std::fprintf(stderr, "linkbench: a box opened\n");
        return 1;
    }

    // The reference: the same transactions by a bare libmodbus master.
    std::vector<double> refMs;
    modbus_t *ctx = referenceMaster(o);
    uint16_t regs[32];
    const std::vector<uint16_t> words(program.session().image().words().begin(),
                                      program.session().image().words().end());
    const double cpu1 = cpuSeconds();
    for (int i = 0; i < o.n; ++i) {
        const int64_t t0 = monotonicNs();
        if (o.mode == QLatin1String("read")) {
            if (modbus_read_registers(ctx, 0x8000, 32, regs) != 32) {
                std::fprintf(stderr, "linkbench: libmodbus read %d: %s\n", i, modbus_strerror(errno));
                return 1;
            }
        } else {
            for (int k : DownloadTable) {
                if (modbus_write_register(ctx, 0x8000 + k, words[size_t(k)]) != 1) {
                    std::fprintf(stderr, "linkbench: libmodbus write %d: %s\n", i, modbus_strerror(errno));
                    return 1;
                }
            }
        }
        refMs.push_back(double(monotonicNs() - t0) / 1e6);
    }
    const double refCpu = (cpuSeconds() - cpu1) / o.n;
    modbus_close(ctx);
    modbus_free(ctx);

    report("tool_median_ms", percentile(doneMs, 0.5));
    report("tool_p99_ms", percentile(doneMs, 0.99));
    report("ref_median_ms", percentile(refMs, 0.5));
    report("ref_p99_ms", percentile(refMs, 0.99));
    report("ratio", percentile(doneMs, 0.5) / percentile(refMs, 0.5));
    report("tool_cpu_us", toolCpu * 1e6);
    report("ref_cpu_us", refCpu * 1e6);
    report("cpu_ratio", toolCpu / refCpu);
    if (!paintedMs.empty()) {
        report("painted_after_median_ms", percentile(paintedMs, 0.5));
        report("painted_after_p99_ms", percentile(paintedMs, 0.99));
    }
    if (o.baud > 0 && o.mode == QLatin1String("read")) {
        const double lineMs = 77 * 10 * 1000.0 / o.baud; // 8 request and 69 reply bytes
        report("line_ms", lineMs);
        report("over_line_median_ms", percentile(doneMs, 0.5) - lineMs);
        report("over_line_p99_ms", percentile(doneMs, 0.99) - lineMs);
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
    paints.window = &form;
    ui.PageControl1->setCurrentWidget(&page);
    if (o.shown) {
        app.installEventFilter(&paints);
        program.show();
        if (!waitFor([&] { return paints.paints > 0; })) {
            std::fprintf(stderr, "linkbench: the window was never painted\n");
            return 1;
        }
    }
    ui.ComSelBox->setEditText(o.device);
    ui.ComboBox2->setEditText(QString::number(o.baud > 0 ? o.baud : 115200));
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
    paints.window = &program.window();
    app.installEventFilter(&paints);
    program.show();
    if (!waitFor([&] { return paints.paints > 0; }))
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
        std::fprintf(stderr, "usage: linkbench read|download|startup|poll [--n N] [--baud B] [--device PATH] [--shown] [--seconds S] [--interval MS] [--prefill] [--span S]\n");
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
