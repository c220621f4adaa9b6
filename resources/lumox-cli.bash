# bash completion for lumox-cli: commands, options, the values an option names in the
# help (<hex|chr|...>, <1.2|1.3>), checksum and interface names, and files.

# Option -> the value it takes ("" for none), read from the program's own help so that
# the list is always the program's.
declare -gA _lumox_cli_forms=()
_lumox_cli_program=

_lumox_cli_read_help()
{
    local line names value name
    _lumox_cli_forms=()
    while IFS= read -r line; do
        # Option rows start with their names two columns in; the text follows after two
        # spaces or on the next line.
        [[ $line == "  -"* ]] || continue
        names=${line#  }
        names=${names%%  *}
        value=
        if [[ $names == *" <"*">" ]]; then
            value=${names##* <}
            value=${value%>}
            names=${names% <*}
        fi
        for name in ${names//,/ }; do
            _lumox_cli_forms[$name]=$value
        done
    done < <(LC_ALL=C "$1" --lang en --help 2>/dev/null)
}

_lumox_cli()
{
    local cur=${COMP_WORDS[COMP_CWORD]} prev= at=$((COMP_CWORD - 1))
    ((at > 0)) && prev=${COMP_WORDS[at]}
    # --mode=hex: bash splits the word at '='.
    if [[ $prev == "=" && at -gt 1 ]]; then
        prev=${COMP_WORDS[at - 1]}
    elif [[ $cur == "=" ]]; then
        cur=
    fi
    if [[ $_lumox_cli_program != "${COMP_WORDS[0]}" ]]; then
        _lumox_cli_read_help "${COMP_WORDS[0]}"
        _lumox_cli_program=${COMP_WORDS[0]}
    fi
    COMPREPLY=()

    # After "script FILE" every word is the script's: nothing to offer.
    local j
    for ((j = 1; j < COMP_CWORD - 1; j++)); do
        if [[ ${COMP_WORDS[j]} == script && -z ${_lumox_cli_forms[${COMP_WORDS[j - 1]}]-} ]]; then
            return 0
        fi
    done

    if [[ $prev == -* && -n ${_lumox_cli_forms[$prev]-} ]]; then
        local form=${_lumox_cli_forms[$prev]}
        case $form in
        FILE)
            compopt -o filenames 2>/dev/null
            mapfile -t COMPREPLY < <(compgen -f -- "$cur")
            ;;
        *"|"*)
            mapfile -t COMPREPLY < <(compgen -W "${form//|/ }" -- "$cur")
            ;;
        NAME)
            case $prev in
            --checksum)
                mapfile -t COMPREPLY < <(compgen -W "sum8 xor8 crc16-modbus crc16-ccitt-false crc16-xmodem crc32" -- "$cur")
                ;;
            --multicast-if)
                mapfile -t COMPREPLY < <(compgen -W "$(command ls /sys/class/net 2>/dev/null)" -- "$cur")
                ;;
            esac
            ;;
        esac
        # Texts, numbers, addresses and names of one's own: nothing to offer.
        return 0
    fi

    if [[ $cur == -* ]]; then
        mapfile -t COMPREPLY < <(compgen -W "${!_lumox_cli_forms[*]}" -- "$cur")
        return 0
    fi

    # The command, unless a word before it (neither an option nor an option's value) is one.
    local i word
    for ((i = 1; i < COMP_CWORD; i++)); do
        word=${COMP_WORDS[i]}
        if [[ $word == -* ]]; then
            [[ -n ${_lumox_cli_forms[$word]-} && ${COMP_WORDS[i + 1]-} != "=" ]] && ((i++))
            continue
        fi
        [[ $word == "=" ]] && { ((i++)); continue; }
        # A script's file follows its command; its arguments are the script's own.
        if [[ $word == script && $i -eq $((COMP_CWORD - 1)) ]]; then
            mapfile -t COMPREPLY < <(compgen -f -- "$cur")
        fi
        return 0
    done
    mapfile -t COMPREPLY < <(compgen -W "tcp-server tcp-client tls-server tls-client udp relay script" -- "$cur")
    return 0
}

complete -F _lumox_cli lumox-cli
