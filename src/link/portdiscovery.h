#pragma once

#include <QString>
#include <QStringList>

class Comm;

constexpr int kPortProbes = 16;

// The device behind probe n (1..16): /dev/ttyUSB0..7, /dev/ttyACM0..3,
// /dev/ttyS0..3, in that order. devRoot replaces "/dev" in tests.
QString probeDevicePath(int n, const QString &devRoot = QStringLiteral("/dev"));

// True when a failed open means there is no such port (no node, or a node
// with no hardware behind it). Any other failure means the port exists.
bool isNoSuchPort(int osError);

// Probes each of the sixteen devices once through comm and lists every port
// that exists, free or held, in probe order.
QStringList discoverPorts(Comm &comm, const QString &devRoot = QStringLiteral("/dev"));
