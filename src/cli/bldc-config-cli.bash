# bash completion for bldc-config-cli
# Made by 'bldc-config-cli --bash-completion' from its option table.
_bldc_config_cli()
{
    local cur prev words cword
    _init_completion -n = || return

    local commands="ports read get set save load diff eeprom enable disable clear scan monitor report step convert config-path"
    local common="--port --baud --address --parity --stop-bits --echo --timeout --retries --help"
    local names="Ci CurrentLimit OverCurTime Vp Vi MaxInputSpeed InternalSpeed HallPhase PolePairs InputSelect VelocityLimit RiseTime DecTime Speed0 Speed1 Speed2 Speed3 Speed4 Speed5 Speed6 Speed7 EnPolarity BkPolarity FrPolarity LastSpeedSource StopVel DriveVariant AdcOffset SupplyVoltage VelFeed VelFeedback HallStates EnPin BkPin FrPin X1X2X3 WarningStates Short HallValueError HallPulseError OverCurrent LowVoltage OverVoltage SoftDisable SvInputVoltage CurFeedback"
    local settings="Ci CurrentLimit OverCurTime Vp Vi MaxInputSpeed InternalSpeed HallPhase PolePairs InputSelect VelocityLimit RiseTime DecTime Speed0 Speed1 Speed2 Speed3 Speed4 Speed5 Speed6 Speed7 EnPolarity BkPolarity FrPolarity LastSpeedSource StopVel"

    case $prev in
        --port)
            COMPREPLY=($(compgen -f -- "${cur:-/dev/tty}"))
            return ;;
        --baud)
            COMPREPLY=($(compgen -W "1200 2400 4800 9600 19200 38400 56000 57600 115200" -- "$cur"))
            return ;;
        --address|--timeout|--retries|--bauds|--parities|--interval|--count|--target|--start|--hold|--vp|--vi)
            return ;;
        --parity)
            COMPREPLY=($(compgen -W "N E O" -- "$cur"))
            return ;;
        --stop-bits)
            COMPREPLY=($(compgen -W "1 2" -- "$cur"))
            return ;;
        --echo)
            COMPREPLY=($(compgen -W "auto on off" -- "$cur"))
            return ;;
        --csv)
            _filedir csv
            return ;;
        --pdf)
            _filedir pdf
            return ;;
        --html)
            _filedir '@(html|htm)'
            return ;;
        --markdown)
            _filedir md
            return ;;
        --page)
            COMPREPLY=($(compgen -W "A4 Letter" -- "$cur"))
            return ;;
        --file|--compare)
            _filedir '@(esp|bldc.json)'
            return ;;
        --base)
            _filedir esp
            return ;;
    esac

    local command="" i
    for ((i = 1; i < cword; i++)); do
        case ${words[i]} in
            --port|--baud|--address|--parity|--stop-bits|--echo|--timeout|--retries|--bauds|--parities|--interval|--count|--csv|--pdf|--html|--page|--file|--compare|--target|--start|--hold|--vp|--vi|--base) ((i++)) ;;
            -*) ;;
            *) command=${words[i]}; break ;;
        esac
    done

    if [[ -z $command ]]; then
        COMPREPLY=($(compgen -W "$commands --help --version" -- "$cur"))
        return
    fi

    if [[ $cur == -* ]]; then
        case $command in
            ports|config-path) COMPREPLY=($(compgen -W "--help" -- "$cur")) ;;
            read) COMPREPLY=($(compgen -W "--raw --json $common" -- "$cur")) ;;
            get|save|diff|enable|disable|clear) COMPREPLY=($(compgen -W "--json $common" -- "$cur")) ;;
            set) COMPREPLY=($(compgen -W "--nearest --json $common" -- "$cur")) ;;
            load) COMPREPLY=($(compgen -W "--verify --dry-run --json $common" -- "$cur")) ;;
            eeprom) COMPREPLY=($(compgen -W "--soft-disable --json $common" -- "$cur")) ;;
            scan) COMPREPLY=($(compgen -W "--bauds --parities --first --json $common" -- "$cur")) ;;
            monitor) COMPREPLY=($(compgen -W "--interval --count --csv --json $common" -- "$cur")) ;;
            report) COMPREPLY=($(compgen -W "--pdf --html --markdown --page --file --compare $common" -- "$cur")) ;;
            step) COMPREPLY=($(compgen -W "--target --start --hold --vp --vi --soft-disable --no-soft-disable --no-ramps --yes --json $common" -- "$cur")) ;;
            convert) COMPREPLY=($(compgen -W "--base $common" -- "$cur")) ;;
        esac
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
