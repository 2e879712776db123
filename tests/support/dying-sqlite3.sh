#!/bin/sh
# A sqlite3 program that dies, for tests of what a killed shell leaves behind.
# Each start is counted in the file $DYING_SQLITE3_COUNTER. Every start but number
# $DYING_SQLITE3_START (default 1) runs sqlite3 as it is. In that one the input
# goes through to sqlite3 line by line until the line that ends answer
# number $DYING_SQLITE3_ANSWER (default 1) of a piece of work, or the first line
# equal to $DYING_SQLITE3_LINE (not passed on; "COMMIT;" kills it at a work's
# commit), or the end of the input; then the whole process group (sqlite3
# included) is killed with SIGKILL, as the out-of-memory killer would.
# Without a counter it is sqlite3 itself.
[ -n "${DYING_SQLITE3_COUNTER:-}" ] || exec sqlite3 "$@"
counter=$DYING_SQLITE3_COUNTER
start=$(( $(cat "$counter" 2>/dev/null || echo 0) + 1 ))
echo "$start" > "$counter"
if [ "$start" -ne "${DYING_SQLITE3_START:-1}" ]; then
    exec sqlite3 "$@"
fi
answers=0
while IFS= read -r line; do
    if [ -n "${DYING_SQLITE3_LINE:-}" ] && [ "$line" = "$DYING_SQLITE3_LINE" ]; then
        sleep 0.2
        kill -9 0
    fi
    case "$line" in
        .print\ velmora-end-of-answer-*)
            answers=$((answers + 1))
            if [ -z "${DYING_SQLITE3_LINE:-}" ] && [ "$answers" -ge "${DYING_SQLITE3_ANSWER:-1}" ]; then
                sleep 0.2
                kill -9 0
            fi
            ;;
    esac
    printf '%s\n' "$line"
done | sqlite3 "$@"
kill -9 0
