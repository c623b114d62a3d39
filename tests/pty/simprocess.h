#pragma once

#include <QProcess>
#include <QStringList>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/types.h>

// bldc-drive-sim as a separate process: started with the given options,
// ready once it has printed its device path, stopped by its process id.
class SimProcess {
public:
    explicit SimProcess(const QStringList &options = {})
    {
        m_process.setProgram(QStringLiteral(BLDC_SIM_PATH));
        m_process.setArguments(options);
        m_process.start();
        if (!m_process.waitForStarted(5000))
            return;
        while (!m_process.canReadLine() && m_process.waitForReadyRead(5000)) {
        }
        m_device = QString::fromLocal8Bit(m_process.readLine()).trimmed();
    }
    ~SimProcess() { stop(); }

    const QString &device() const { return m_device; }
    qint64 pid() const { return m_process.processId(); }
    // SIGTERM, and the exit code once it has ended (-1 if it did not).
    int stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return m_process.exitCode();
        ::kill(pid_t(m_process.processId()), SIGTERM);
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
            return -1;
        }
        return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
    }

private:
    QProcess m_process;
    QString m_device;
};
