#pragma once

#include <QCoreApplication>
#include <memory>

// The application object of a command that lays out a PDF: Qt Gui on the
// offscreen platform, so that no display is needed.
std::unique_ptr<QCoreApplication> reportApplication(int &argc, char **argv);
