#pragma once

#include "clioptions.h"

#include <QString>
#include <QStringList>
#include <vector>

// Every option of the command line, once: the parser, the check of which
// commands take it, the help's option lists and the bash completion are
// all made from this table.
struct CliOption {
    enum class Value {
        None,     // a switch: --name=VALUE is refused
        Required, // --name VALUE or --name=VALUE
        Optional, // a following word that is no option or command is its value
    };
    // Where the help lists it.
    enum class Section {
        Own,     // in the help of the commands that take it
        Common,  // also under "Common options" and the manual's OPTIONS
        Program, // the program's own (--help, --version): in no command's list
    };
    // Which commands take it: all, those that talk to drives but the ones
    // named, or only the ones named.
    enum class Takers { Every, DrivesBut, Only };

    // One line of the help, the option's words beside its synopsis.
    struct Help {
        QString text;         // lines of at most 60 characters, continuation lines unindented
        QString form = {};    // the synopsis after the name where it is not the placeholder: "NAME@LIST"
        QString command = {}; // only in this command's help; empty: in every one that takes it
    };

    QString name; // "--port"
    QString alias; // "-h"
    Value value;
    QString placeholder; // "NAME"; the help puts an optional one in brackets
    Section section;
    Takers takers;
    QStringList commands; // as takers says
    std::vector<Help> help; // empty: listed nowhere (--man, --bash-completion)
    // Stores the value in the options, or throws CliFailure with ExitUsage
    // for one that does not parse. name is the option's.
    void (*apply)(CliOptions &o, const QString &name, const QString &value);
    // What bash offers for the value: "words:A B C", "files:GLOB" for
    // _filedir, "paths:START" for any path that begins so; empty for nothing.
    QString completion;

    bool takenBy(const QString &command) const;
    // "--port NAME@LIST", "--markdown [FILE]", "--json".
    QString synopsis(const Help &help) const;
    // Its help entries for that command's help, or for the common list when
    // command is empty.
    std::vector<const Help *> helpFor(const QString &command) const;
};

const std::vector<CliOption> &cliOptions();
// By its name or alias; nullptr for none.
const CliOption *findCliOption(const QString &name);
