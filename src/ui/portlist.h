#pragma once

#include "portinfo.h"

#include <QObject>

class Comm;
class QComboBox;

// The short note the open list shows after an entry's path.
constexpr int kPortNoteRole = Qt::UserRole + 1;
// True on an entry that is a name typed before, not a probed port.
constexpr int kRecentPortRole = Qt::UserRole + 2;

// The "Port:" list. Its entries are the probed device paths, in probe
// order, and isp.ini keeps an index into them: probing again only appends.
// A port that went away keeps its place and says so; a port that comes
// back (an adapter plugged in again) is found where it was. The entries'
// texts stay the paths; what is known about each port is in the open list
// beside the path, and in its tooltip. Below the probed ports come the
// names typed before (device paths, network ports), most recent first:
// they are never probed, and isp.ini's index never counts them.
class PortList : public QObject {
public:
    PortList(QComboBox *list, Comm &comm, const PortRoots &roots);

    // Probes every port again, as the list is about to open.
    void refresh();
    // Replaces the typed names below the probed ports; one that is a
    // probed port already is not repeated. The text shown stays.
    void setRecent(const QStringList &names);
    // The probed ports are the list's first entries.
    int probedCount() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void describe(int row, const PortInfo &info);

    QComboBox *m_list;
    Comm &m_comm;
    PortRoots m_roots;
};

// What the open list says beside a port's path: "FT232R USB UART – A10KXYZ",
// "no access: group dialout".
QString portNote(const PortInfo &info);
// Everything known about the port, for its tooltip.
QString portDetails(const PortInfo &info);
