/*
 * Forwards the Comm interface to one of several ports, chosen by parsing the name at each open.
 * The serial port is a member, and a network port is made on first need and kept for later opens
 * of the same kind. m_active points to the port last opened, and data and losses from each port
 * pass through this object's own handlers.
 */
#include "anycomm.h"

#include "modbustcpcomm.h"
#include "netportname.h"
#include "rfc2217comm.h"

AnyComm::AnyComm()
{
    attach(m_serial);
}

AnyComm::~AnyComm()
{
    stopComm();
}

void AnyComm::attach(Comm &comm)
{
    comm.setReceiveHandler([this](const uint8_t *data, int length) { deliver(data, length); });
    comm.setLostHandler([this](const QString &reason) { reportLost(reason); });
}

void AnyComm::startComm()
{
    if (isOpen())
        throw ECommsError(QStringLiteral("This serial port already opened"), 0);
    const NetPortName address = NetPortName::parse(m_name);
    Comm *comm = &m_serial;
    if (address.kind != NetPortName::Kind::Serial) {
        // Reopening with the same kind of address reuses the object; only a change of kind builds
        // a new one.
        if (!m_net || m_netKind != address.kind) {
            // The one replaced may be reporting its loss right now (a lost
            // handler that opens again): it lives on until the next change.
            m_retired = std::move(m_net);
            switch (address.kind) {
            case NetPortName::Kind::RawTcp:
                m_net = std::make_unique<TcpComm>();
                break;
            case NetPortName::Kind::Rfc2217:
                m_net = std::make_unique<Rfc2217Comm>();
                break;
            // Serial was ruled out above, so this takes the remaining network kind.
            default:
                m_net = std::make_unique<ModbusTcpComm>();
                break;
            }
            m_netKind = address.kind;
            attach(*m_net);
        }
        comm = m_net.get();
    }
    comm->setCommName(m_name);
    comm->setBaudRate(m_baud);
    comm->setParity(parity());
    comm->setStopBits(stopBits());
    m_active = comm;
    // Cleared before the attempt, so a failed open does not leave the note of an earlier one.
    setOpeningNote({});
    comm->startComm();
    // The line's rate may be the server's rather than the one asked.
    m_baud = comm->baudRate();
    setOpeningNote(comm->openingNote());
}

void AnyComm::stopComm()
{
    if (m_active)
        m_active->stopComm();
}

int AnyComm::probe(const QString &name)
{
    if (NetPortName::parse(name).kind != NetPortName::Kind::Serial)
        return 0;
    return m_serial.probe(name);
}

bool AnyComm::writeCommData(const uint8_t *data, int length)
{
    return m_active && m_active->writeCommData(data, length);
}

bool AnyComm::receivePending()
{
    return m_active && m_active->receivePending();
}
