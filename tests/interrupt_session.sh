#!/usr/bin/env bash
# Helpers to drive an interactive session of the interpreter through fifos and
# interrupt it by its process id. Sourced by tests/interrupt.sh and
# bench/interrupt.sh.
#
#   session_start BINARY [ARGS...]   starts it; the greeting prompt is awaited
#   session_send TEXT                writes one line of input
#   session_prompt SECONDS           waits for the next prompt; sets $output
#                                    (everything read since the last prompt)
#                                    and $depth (the stack depth it shows)
#   session_anyprompt SECONDS        the same for the main prompt or the
#                                    Inspect prompt; $prompt tells which
#   session_interrupt TEXT SECONDS   sends a sentence, interrupts it once it
#                                    has used some processor time and waits
#                                    for the prompt, as session_prompt does
#   session_holding KB SECONDS [below]
#                                    waits until the session holds more than
#                                    KB (its resident size), or with below
#                                    no more than KB
#   smallpages                       a command prefix (an array) that runs a
#                                    program without transparent huge pages
#   session_stop                     ends the session (OFF, then a kill)
#   session_kill                     ends a session that answers no more

session_dir=""
session_pid=""
output=""
depth=""

# Seconds since the epoch, to the microsecond (no subprocess for the clock).
now() { echo "$EPOCHREALTIME"; }

session_start() {
    session_dir=$(mktemp -d)
    mkfifo "$session_dir/in" "$session_dir/out"
    "$@" <"$session_dir/in" >"$session_dir/out" 2>"$session_dir/err" &
    session_pid=$!
    exec 7>"$session_dir/in" 8<"$session_dir/out"
    session_prompt 60
}

session_send() { printf '%s\n' "$1" >&7; }

# Reads chunks that end with $2 until everything read matches the pattern $3
# (BASH_REMATCH then holds its groups), at most $1 seconds; sets $output.
session_readuntil() {
    local limit=$1 delim=$2 pattern=$3 chunk end left wait
    end=$((${EPOCHREALTIME/[.,]/} + limit * 1000000))
    output=""
    while :; do
        left=$((end - ${EPOCHREALTIME/[.,]/}))
        ((left <= 0)) && return 1
        printf -v wait '%d.%06d' $((left / 1000000)) $((left % 1000000))
        if IFS= read -r -d "$delim" -t "$wait" -u 8 chunk; then
            output+="$chunk$delim"
            [[ $output =~ $pattern ]] && return 0
        else
            # A partial chunk read before the time ran out is kept.
            output+="$chunk"
            return 1
        fi
    done
}

# Reads up to the next "Ombrel [N]> " (the prompt ends with '>' and a blank).
session_prompt() {
    local blank
    session_readuntil "$1" '>' 'Ombrel \[([0-9]+)\]>$' || return 1
    depth=${BASH_REMATCH[1]}
    IFS= read -r -n 1 -t 5 -u 8 blank  # the blank after '>'
    return 0
}

# Reads up to the next "Ombrel [N]> " or "Inspect [N]: " (both end with a
# blank) and sets $prompt to Ombrel or Inspect. For short outputs: it reads
# word by word.
session_anyprompt() {
    session_readuntil "$1" ' ' '(Ombrel|Inspect) \[([0-9]+)\][:>] $' || return 1
    prompt=${BASH_REMATCH[1]}
    depth=${BASH_REMATCH[2]}
}

# Sets $session_status (the exit status) and $session_errors (standard error).
session_stop() {
    session_status=""
    session_errors=""
    if [[ -n $session_pid ]]; then
        printf 'OFF .\n' >&7 2>/dev/null
        exec 7>&-
        # The farewell is read to the end (a closed pipe would end the run by SIGPIPE).
        while IFS= read -r -t 60 -u 8 _; do :; done
        exec 8<&-
        for _ in $(seq 300); do
            kill -0 "$session_pid" 2>/dev/null || break
            sleep 0.1
        done
        kill -9 "$session_pid" 2>/dev/null
        wait "$session_pid" 2>/dev/null
        session_status=$?
    fi
    [[ -n $session_dir ]] && session_errors=$(cat "$session_dir/err") && rm -rf "$session_dir"
    session_pid=""
    session_dir=""
}

session_kill() {
    kill -9 "$session_pid" 2>/dev/null
    wait "$session_pid" 2>/dev/null
    exec 7>&- 8<&-
    rm -rf "$session_dir"
    session_pid=""
    session_dir=""
}

# The process's CPU time in clock ticks (user + system), from /proc.
cputicks() {
    local f
    read -r -a f <"/proc/$1/stat" || return 1
    # Fields after the command name: utime is the 14th field, stime the 15th.
    echo $((f[13] + f[14]))
}

# Waits until the session has used some CPU time since $1 ticks (the
# operation has started), at most $2 seconds: more than $3 ticks (default
# 5), looked at every $4 seconds (default 0.05). A short operation split
# over several processors uses its ticks fast: a retry asks for fewer,
# looked at more often.
session_busy() {
    local base=$1 limit=$2 ticks=${3:-5} every=${4:-0.05}
    local end=$((SECONDS + limit))
    while ((SECONDS <= end)); do
        local c
        c=$(cputicks "$session_pid") || return 1
        ((c > base + ticks)) && return 0
        sleep "$every"
    done
    return 1
}

session_interrupt() {
    local base
    base=$(cputicks "$session_pid")
    session_send "$1"
    session_busy "$base" 60
    kill -INT "$session_pid"
    session_prompt "$2"
}

session_holding() {
    local end=$((SECONDS + $2)) key kb
    while ((SECONDS <= end)); do
        while read -r key kb _; do
            if [[ $key == VmRSS: ]]; then
                if [[ ${3:-} == below ]]; then
                    ((kb <= $1)) && return 0
                else
                    ((kb > $1)) && return 0
                fi
                break
            fi
        done <"/proc/$session_pid/status" || return 1
        sleep 0.01
    done
    return 1
}

# As on a machine whose storage is too broken up for huge pages: the kernel
# then takes back a GB as 262,144 small pages.
smallpages=(python3 -c 'import ctypes, os, sys
ctypes.CDLL(None).prctl(41, 1, 0, 0, 0)  # PR_SET_THP_DISABLE
os.execv(sys.argv[1], sys.argv[1:])')
