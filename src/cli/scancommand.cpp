// scan: which addresses answer, at which baud rates.
#include "clicontext.h"
#include "display.h"

#include <cstdio>
#include <unistd.h>

namespace {

QString edition(int variant)
{
    const QString title = editionTitle(variant);
    return title.mid(title.lastIndexOf(QLatin1String("--")) + 2);
}

class ProgressBar {
public:
    ProgressBar(QTextStream &err, bool shown) : m_err(err), m_shown(shown) {}
    void show(int32_t baud, int done, int total)
    {
        if (!m_shown)
            return;
        constexpr int kWidth = 30;
        const int filled = total ? done * kWidth / total : kWidth;
        m_err << QStringLiteral("\rscanning at %1 baud [%2%3] %4/%5")
                     .arg(baud)
                     .arg(QString(filled, QLatin1Char('#')), QString(kWidth - filled, QLatin1Char('.')))
                     .arg(done)
                     .arg(total);
        m_err.flush();
    }
    void clear()
    {
        if (m_shown) {
            m_err << "\r\033[K";
            m_err.flush();
        }
    }

private:
    QTextStream &m_err;
    bool m_shown;
};

} // namespace

int runScan(CliContext &c)
{
    std::vector<uint8_t> addresses = c.addresses;
    if (!c.options.address) {
        addresses.clear();
        for (int a = 1; a <= 247; ++a)
            addresses.push_back(uint8_t(a));
    }
    const std::vector<int32_t> bauds = c.options.bauds.empty() ? std::vector<int32_t>{c.bus.baud} : c.options.bauds;
    BusClient::Settings settings = c.bus;
    settings.retries = 0;
    BusClient bus(c.comm, settings);
    bus.open();
    ProgressBar progress(c.err, isatty(STDERR_FILENO));
    int found = 0;
    for (int32_t baud : bauds) {
        bus.setBaud(baud);
        for (size_t i = 0; i < addresses.size(); ++i) {
            progress.show(baud, int(i), int(addresses.size()));
            bus.setAddress(addresses[i]);
            const int variant = bus.probe();
            if (variant < 0)
                continue;
            ++found;
            progress.clear();
            c.out << QStringLiteral("address %1 at %2 baud: %3 (variant %4)\n")
                         .arg(addresses[i])
                         .arg(baud)
                         .arg(edition(variant))
                         .arg(variant);
            c.out.flush();
        }
    }
    progress.clear();
    if (found == 0) {
        QStringList rates;
        for (int32_t b : bauds)
            rates << QString::number(b);
        throw CliFailure{ExitNoAnswer, QStringLiteral("No drive answered on %1 at %2 baud.")
                                           .arg(c.bus.port, rates.join(QLatin1Char(',')))};
    }
    return ExitOk;
}
