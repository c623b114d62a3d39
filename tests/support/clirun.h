#pragma once

// The command-line tool as a script runs it, and the simulated drive's
// registers as its --dump file tells them: for the tests that run both.
#include <QFile>
#include <QList>
#include <QMap>
#include <QProcess>
#include <QString>
#include <QStringList>

// Registers of each simulated drive, as its dump file tells them.
struct Dump {
    QMap<int, QList<int>> words;
    QMap<int, int> eepromStores;

    static Dump read(const QString &path)
    {
        Dump d;
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            return d;
        for (const QByteArray &line : f.readAll().split('\n')) {
            const QList<QByteArray> parts = line.simplified().split(' ');
            if (parts.size() == 3 && parts[1] == "eeprom-stores:") {
                d.eepromStores[parts[0].toInt()] = parts[2].toInt();
            } else if (parts.size() == 33) {
                QList<int> w;
                for (int i = 1; i < 33; ++i)
                    w << parts[i].toInt();
                d.words[parts[0].chopped(1).toInt()] = w;
            }
        }
        return d;
    }
    int word(int address, int k) const { return words.value(address).value(k, -1); }
};

struct CliRun {
    int status = -1;
    QString out;
    QString err;
};

// Started as a script on a machine without a display starts it.
inline void startCli(QProcess &cli, const QStringList &args, const QMap<QString, QString> &extraEnv = {})
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
        env.remove(QLatin1String(name));
    for (auto it = extraEnv.begin(); it != extraEnv.end(); ++it)
        env.insert(it.key(), it.value());
    cli.setProcessEnvironment(env);
    cli.start(QStringLiteral(BLDC_CLI_PATH), args);
}

// Its status and output once it ends (status -1 if it does not within a minute).
inline CliRun finishCli(QProcess &cli)
{
    CliRun r;
    if (!cli.waitForFinished(60000)) {
        cli.kill();
        cli.waitForFinished();
        return r;
    }
    r.status = cli.exitStatus() == QProcess::NormalExit ? cli.exitCode() : -1;
    r.out = QString::fromUtf8(cli.readAllStandardOutput());
    r.err = QString::fromUtf8(cli.readAllStandardError());
    return r;
}

inline CliRun runCli(const QStringList &args, const QMap<QString, QString> &extraEnv = {})
{
    QProcess cli;
    startCli(cli, args, extraEnv);
    return finishCli(cli);
}
