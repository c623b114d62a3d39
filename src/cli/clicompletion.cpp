#include "clicompletion.h"

#include "clihelp.h"
#include "clioptiontable.h"
#include "parametertable.h"

#include <QStringList>
#include <algorithm>
#include <utility>
#include <vector>

namespace {

// Arms of a case statement: patterns that share an action, in the order
// each action first comes. An action starts with its space or line break.
class CaseArms {
public:
    void add(const QString &pattern, const QString &action)
    {
        for (auto &arm : m_arms) {
            if (arm.second == action) {
                arm.first << pattern;
                return;
            }
        }
        m_arms.push_back({{pattern}, action});
    }
    QString text(const QString &indent) const
    {
        QString out;
        for (const auto &arm : m_arms)
            out += indent + arm.first.join(QLatin1Char('|')) + QLatin1Char(')') + arm.second + QLatin1Char('\n');
        return out;
    }

private:
    std::vector<std::pair<QStringList, QString>> m_arms;
};

// What to do with the word after an option, by its completion.
QString valueAction(const QString &completion)
{
    const QString what = completion.section(QLatin1Char(':'), 1);
    if (completion.startsWith(QLatin1String("words:")))
        return QStringLiteral("COMPREPLY=($(compgen -W \"%1\" -- \"$cur\"))").arg(what);
    if (completion.startsWith(QLatin1String("files:"))) {
        const bool pattern = what.contains(QLatin1Char('('));
        return QStringLiteral("_filedir %1").arg(pattern ? QStringLiteral("'%1'").arg(what) : what);
    }
    if (completion.startsWith(QLatin1String("paths:")))
        return QStringLiteral("COMPREPLY=($(compgen -f -- \"${cur:-%1}\"))").arg(what);
    return {};
}

const char *const kScript = R"(# bash completion for bldc-config-cli
# Made by 'bldc-config-cli --bash-completion' from its option table.
_bldc_config_cli()
{
    local cur prev words cword
    _init_completion -n = || return

    local commands="@COMMANDS@"
    local common="@COMMON@"
    local names="@NAMES@"
    local settings="@SETTINGS@"

    case $prev in
@VALUES@    esac

    local command="" i
    for ((i = 1; i < cword; i++)); do
        case ${words[i]} in
            @WITHVALUE@) ((i++)) ;;
            -*) ;;
            *) command=${words[i]}; break ;;
        esac
    done

    if [[ -z $command ]]; then
        COMPREPLY=($(compgen -W "$commands @PROGRAM@" -- "$cur"))
        return
    fi

    if [[ $cur == -* ]]; then
        case $command in
@OPTIONS@        esac
        return
    fi
    case $command in
        get) COMPREPLY=($(compgen -W "$names" -- "$cur")) ;;
        set)
            compopt -o nospace
            COMPREPLY=($(compgen -W "$settings" -S = -- "$cur")) ;;
        # Both kinds of parameter file: *.esp and *.bldc.json.
        save|load|diff|convert) _filedir '@(esp|bldc.json)' ;;
    esac
}
complete -F _bldc_config_cli bldc-config-cli
)";

} // namespace

QString bashCompletion()
{
    QStringList commands;
    QStringList driveCommands;
    for (const CommandHelp &h : commandHelps()) {
        commands << QLatin1String(h.name);
        if (h.bus)
            driveCommands << QLatin1String(h.name);
    }

    // common: what every command that talks to drives takes, and --help.
    QStringList common;
    QStringList program;
    QStringList withValue;
    CaseArms values;
    for (const CliOption &o : cliOptions()) {
        const bool listed = !o.help.empty() || o.name == QLatin1String("--help");
        if (o.section == CliOption::Section::Program) {
            if (listed)
                program << o.name;
            continue;
        }
        if (std::all_of(driveCommands.begin(), driveCommands.end(), [&](const QString &c) { return o.takenBy(c); }))
            common << o.name;
        if (o.value == CliOption::Value::Required)
            withValue << o.name;
        if (o.value != CliOption::Value::None) {
            const QString action = valueAction(o.completion);
            const QString indent = QStringLiteral("\n            ");
            values.add(o.name, (action.isEmpty() ? QString() : indent + action) + indent + QStringLiteral("return ;;"));
        }
    }
    common << QStringLiteral("--help");

    // Each command's options, those of common by the variable when it takes them all.
    CaseArms offered;
    for (const QString &command : commands) {
        QStringList own;
        bool all = true;
        for (const CliOption::Section section : {CliOption::Section::Own, CliOption::Section::Common}) {
            for (const CliOption &o : cliOptions()) {
                if (o.section != section)
                    continue;
                if (!o.takenBy(command))
                    all = all && !common.contains(o.name);
                else if (!common.contains(o.name))
                    own << o.name;
            }
        }
        own << (all ? QStringLiteral("$common") : QStringLiteral("--help"));
        offered.add(command, QStringLiteral(" COMPREPLY=($(compgen -W \"%1\" -- \"$cur\")) ;;").arg(own.join(QLatin1Char(' '))));
    }

    QStringList names;
    QStringList settings;
    for (const Parameter &p : kParameters) {
        names << QLatin1String(p.name);
        if (p.writable)
            settings << QLatin1String(p.name);
    }

    QString script = QString::fromLatin1(kScript);
    script.replace(QLatin1String("@COMMANDS@"), commands.join(QLatin1Char(' ')));
    script.replace(QLatin1String("@COMMON@"), common.join(QLatin1Char(' ')));
    script.replace(QLatin1String("@NAMES@"), names.join(QLatin1Char(' ')));
    script.replace(QLatin1String("@SETTINGS@"), settings.join(QLatin1Char(' ')));
    script.replace(QLatin1String("@VALUES@"), values.text(QStringLiteral("        ")));
    script.replace(QLatin1String("@WITHVALUE@"), withValue.join(QLatin1Char('|')));
    script.replace(QLatin1String("@PROGRAM@"), program.join(QLatin1Char(' ')));
    script.replace(QLatin1String("@OPTIONS@"), offered.text(QStringLiteral("            ")));
    return script;
}
