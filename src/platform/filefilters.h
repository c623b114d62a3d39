#pragma once

#include <QString>
#include <QStringList>

// The name filters of the file dialogs, as Qt writes them:
// "*.esp (*.esp);;*.bldc.json (*.bldc.json)".

// The patterns of one filter: {"*.txt", "*.log"} for "Text files (*.txt *.log)".
QStringList filterPatterns(const QString &filter);
// What a name saved under filter ends in: "bldc.json" for its first pattern
// "*.bldc.json"; empty for "*" or a filter without patterns.
QString filterSuffix(const QString &filter);
// The name to save under. As typed when it matches a pattern of any of
// filters; else with the chosen filter's suffix added, so that the file
// shows under that filter and its kind follows from its name ("drive1"
// under "*.esp" is "drive1.esp").
QString withChosenSuffix(const QString &name, const QString &chosen, const QString &filters);
