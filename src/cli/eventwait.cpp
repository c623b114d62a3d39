#include "eventwait.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

void waitForEvents(int maxMs)
{
    QTimer wake;
    if (maxMs >= 0) {
        wake.setSingleShot(true);
        wake.start(maxMs); // its expiry is an event: the wait below ends by then
    }
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}
