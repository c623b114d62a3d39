#pragma once

#include <QString>
#include <vector>

// One command of the tool: its help text is also its manual page section;
// its options come from the option table.
struct CommandHelp {
    const char *name;
    const char *synopsis;   // after "bldc-config-cli NAME"
    const char *summary;    // one line
    const char *details;    // paragraphs, lines of at most 78 characters
    bool bus;               // talks to drives: takes the common options (the option table says which)
};

const std::vector<CommandHelp> &commandHelps();
const CommandHelp *findCommandHelp(const QString &name);

QString generalHelp();
QString commandHelpText(const CommandHelp &help);
// The manual page in roff, from the same texts.
QString manualPage();
