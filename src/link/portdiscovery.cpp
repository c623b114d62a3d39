/*
 * Finds serial ports by probing a fixed list of device paths and keeping those not reported as
 * missing.
 */
#include "portdiscovery.h"

#include "apperror.h"
#include "comm.h"

#include <cerrno>

QString probeDevicePath(int n, const QString &devRoot)
{
    if (n >= 1 && n <= 8)
        return QStringLiteral("%1/ttyUSB%2").arg(devRoot).arg(n - 1);
    if (n >= 9 && n <= 12)
        return QStringLiteral("%1/ttyACM%2").arg(devRoot).arg(n - 9);
    // The ranges join without a gap: 13 gives ttyS0, 16 gives ttyS3.
    return QStringLiteral("%1/ttyS%2").arg(devRoot).arg(n - 13);
}

bool isNoSuchPort(int osError)
{
    // EIO belongs here: a ttyS node can exist without a UART.
    return osError == ENOENT || osError == ENODEV || osError == ENXIO || osError == EIO;
}

QStringList discoverPorts(Comm &comm, const QString &devRoot)
{
    QStringList ports;
    for (int n = 1; n <= kPortProbes; ++n) {
        const QString path = probeDevicePath(n, devRoot);
        if (!isNoSuchPort(comm.probe(path)))
            ports.append(path);
    }
    return ports;
}
