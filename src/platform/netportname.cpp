/*
 * Splits a port name into kind, host and port, and joins the last two again for messages. The
 * scheme alone settles the kind; a bad remainder sets error and leaves host empty and port 0.
 */
#include "netportname.h"

#include <QRegularExpression>
#include <QUrl>

QString NetPortName::hostPort() const
{
    // url.host() drops the brackets of an IPv6 address: ::1 with port 502 gives [::1]:502.
    const QString h = host.contains(QLatin1Char(':')) ? QStringLiteral("[%1]").arg(host) : host;
    return QStringLiteral("%1:%2").arg(h).arg(port);
}

NetPortName NetPortName::parse(const QString &name)
{
    NetPortName n;
    const int sep = name.indexOf(QLatin1String("://"));
    if (sep < 0)
        return n;
    const QString scheme = name.left(sep).toLower();
    int defaultPort = -1;
    if (scheme == QLatin1String("tcp")) {
        n.kind = Kind::RawTcp;
    } else if (scheme == QLatin1String("rfc2217")) {
        n.kind = Kind::Rfc2217;
    } else if (scheme == QLatin1String("modbus-tcp")) {
        n.kind = Kind::ModbusTcp;
        defaultPort = 502;
    } else {
        return n; // a device path that happens to hold "://"
    }
    const QUrl url(name, QUrl::StrictMode);
    const int port = url.port(defaultPort);
    const QString path = url.path();
    // A number past 65535 makes the whole URL invalid: name the number instead.
    static const QRegularExpression numberAtEnd(QStringLiteral(":(\\d+)/?$"));
    const QRegularExpressionMatch given = numberAtEnd.match(name);
    // No number at the end counts as 1 to pass the range check, so a modbus-tcp name without one
    // reaches its default 502; digits too many for toLongLong give 0 and are refused.
    const qlonglong number = given.hasMatch() ? given.captured(1).toLongLong() : 1;
    if (number < 1 || number > 65535) {
        n.error = QStringLiteral("%1 needs a port number from 1 to 65535, not %2").arg(name, given.captured(1));
    } else if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty() || (!path.isEmpty() && path != QLatin1String("/"))
        || url.hasQuery() || url.hasFragment()) {
        n.error = QStringLiteral("%1 is not %2://HOST:PORT").arg(name, scheme);
    } else if (port <= 0 || port > 65535) {
        // tcp and rfc2217 names without a port end here, with the default -1.
        n.error = QStringLiteral("%1 needs a port number, 1 to 65535").arg(name);
    } else {
        n.host = url.host();
        n.port = uint16_t(port);
    }
    return n;
}
