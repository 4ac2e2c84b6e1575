#!/usr/bin/env bash
# Kills doors (SIGKILL or SIGTERM, by turns) at random moments while they
# rebuild large screens, runs one more door and checks the lists row by
# row, then runs many nodes adding at once, and prints what it found:
#   torn screens   a logoff screen that is not a whole screen after a kill
#   torn rows      a list row that is not a whole row
#   split rows     after a kill, lists of different lengths with no journal
#                  (dlroll.jnl) from which the next door puts them in step
#   leftover files anything beside the door's own files after a kill
#   lost rows      a row of a door that ended with 0 missing from a list
#   out of step    after the last door: an ANSI row whose text is not its
#                  plain row, a row in one list only, a row twice
# Not a test: it takes minutes and a lot of disk (or memory, on a tmpfs).
#
# Usage: scripts/stress.sh [--kills N] [--rows ROWS] [--nodes "16 64 128"]
#                          [--node-rows ROWS] [--dir DIR] [--door PATH]
#   --kills N       doors killed (default 1000)
#   --rows ROWS     rows in each list before the kills (default 1000000)
#   --nodes LIST    node counts to run at once (default "16 64 128")
#   --node-rows R   rows in each list before a node run (default 10000)
#   --dir DIR       where the BBS homes go (default: a new directory in
#                   ${TMPDIR:-/tmp}); removed afterwards
#   --door PATH     the door (default build/dialroll)
set -euo pipefail
cd "$(dirname "$0")/.."

kills=1000
rows=1000000
nodes="16 64 128"
node_rows=10000
dir=""
door="$PWD/build/dialroll"
while [ $# -gt 0 ]; do
  case "$1" in
    --kills) kills=$2; shift 2 ;;
    --rows) rows=$2; shift 2 ;;
    --nodes) nodes=$2; shift 2 ;;
    --node-rows) node_rows=$2; shift 2 ;;
    --dir) dir=$2; shift 2 ;;
    --door) door=$(realpath "$2"); shift 2 ;;
    *) echo "unknown option: $1" >&2; exit 2 ;;
  esac
done
[ -x "$door" ] || { echo "no door at $door (build it first)" >&2; exit 2; }
if [ -z "$dir" ]; then
  dir=$(mktemp -d "${TMPDIR:-/tmp}/dialroll-stress-XXXXXX")
  trap 'rm -rf "$dir"' EXIT
else
  mkdir -p "$dir"
fi

readonly PLAIN_ROW=81 ANSI_ROW=120  # with CR LF

# make_home HOME ROWS: a sample home whose lists hold ROWS rows.
make_home() {
  local home=$1 n=$2
  rm -rf "$home"
  scripts/make-sample-home.sh "$home" >/dev/null
  awk -v n="$n" 'BEGIN {
    for (i = 1; i <= n; i++)
      printf "| %-27s| %-22s| %-23s|\r\n", sprintf("BASE-%07d", i), i, "STRESS"
  }' >"$home/dlroll.!sc"
  awk -v n="$n" 'BEGIN {
    for (i = 1; i <= n; i++)
      printf "\033[1m\033[34m| \033[35m%-27s\033[34m| \033[32m%-22s\033[34m| \033[35m%-23s\033[34m|\r\n",
             sprintf("BASE-%07d", i), i, "STRESS"
  }' >"$home/dlroll.!ns"
}

# add HOME NAME: one door adds the board NAME (a local caller); its pid
# is in $!.
add() {
  printf '%s\r1\rSTRESS\r' "$2" >"$1/input.$2"
  (cd "$1" && exec env -i PATH=/usr/bin:/bin PCEXPRESS="$1" "$door" 1 \
     <"$1/input.$2" >/dev/null 2>&1) &
}

size() { stat -c %s "$1"; }

# Whether a screen is whole: the header and the bottom of a known good one,
# and whole rows between them.
screen_whole() {
  local file=$1 head=$2 tail=$3 row=$4 s h t
  [ -f "$file" ] || return 1
  s=$(size "$file"); h=$(size "$head"); t=$(size "$tail")
  [ "$s" -ge $((h + t)) ] && [ $(((s - h - t) % row)) -eq 0 ] &&
    cmp -s -n "$h" "$file" "$head" &&
    cmp -s <(tail -c "$t" "$file") "$tail"
}

# Rows of a list from byte OFFSET on that are not whole rows of their kind.
torn_rows_from() {
  local file=$1 offset=$2 width=$3
  tail -c +$((offset + 1)) "$file" | awk -v RS='\r\n' -v w="$width" \
    'length($0) != w { torn++ } END { print torn + 0 }'
}

# Entries of the home and its text directory beyond the door's own files.
leftovers() {
  local home=$1
  ls -A "$home" "$home/text" | grep -Ev \
    '^(|.*:|dlroll\.!sc|dlroll\.!ns|dlroll\.lck|dlroll\.jnl|express\.cf0|pcedoor\.da[12]|chatstar\.asc|usered\.exe|drive-c|text|input\..*|logoff\.asc|logoff\.ans|good\..*)$' |
    wc -l
}

now_ms() { date +%s%3N; }

# Rows of the two lists that are not in step, row by row: an ANSI row whose
# text (without its colour codes) is not the plain row of its place, or a
# row that only one list has.
rows_out_of_step() {
  diff <(sed 's/\x1b\[[0-9;]*m//g' "$1/dlroll.!ns") "$1/dlroll.!sc" | grep -c '^[<>]' || true
}

# --- Kills during large rebuilds ---------------------------------------------

home="$dir/kills"
echo "Making a home with $rows rows in each list..."
make_home "$home" "$rows"
start=$(now_ms)
add "$home" "FIRST"
wait $!
run_ms=$(($(now_ms) - start))
cp "$home/text/logoff.asc" "$home/good.asc"
cp "$home/text/logoff.ans" "$home/good.ans"
head -n 4 "$home/good.asc" >"$home/good.asc.head"
tail -n 2 "$home/good.asc" >"$home/good.asc.tail"
head -n 4 "$home/good.ans" >"$home/good.ans.head"
tail -n 2 "$home/good.ans" >"$home/good.ans.tail"
rm "$home/good.asc" "$home/good.ans"
plain_start=$(size "$home/dlroll.!sc")
ansi_start=$(size "$home/dlroll.!ns")
echo "One door's run: $run_ms ms. Killing $kills doors at random moments of up to $((run_ms * 12 / 10)) ms..."

torn_screens=0 torn_list=0 leftover_kills=0 killed=0 finished=0 failed=0
hung_up=0 split_kills=0 journalled_splits=0 sent_term=0
declare -a completed=()
for ((i = 1; i <= kills; i++)); do
  name=$(printf 'K%05d' "$i")
  delay=$((RANDOM * run_ms * 12 / 10 / 32768))
  signal=KILL
  if ((i % 2 == 0)); then signal=TERM; sent_term=$((sent_term + 1)); fi
  add "$home" "$name"
  pid=$!
  sleep "$(printf '0.%03d' "$((delay % 1000))")"
  [ "$delay" -ge 1000 ] && sleep $((delay / 1000))
  kill -"$signal" "$pid" 2>/dev/null || true
  code=0
  { wait "$pid"; } 2>/dev/null || code=$?
  rm -f "$home/input.$name"
  if [ "$code" -eq 0 ]; then
    finished=$((finished + 1)); completed+=("$name")
  elif [ "$code" -eq 137 ]; then
    killed=$((killed + 1))
  elif [ "$signal" = TERM ] && { [ "$code" -eq 1 ] || [ "$code" -eq 143 ]; }; then
    # SIGTERM before the lock: a lost carrier (1), or the end of a door that
    # had not yet taken the signal at its very start (143).
    hung_up=$((hung_up + 1))
  else
    failed=$((failed + 1))
    [ -z "${STRESS_DEBUG:-}" ] || echo "door $name ($signal): exit $code" >&2
  fi
  if [ $(($(size "$home/dlroll.!sc") / PLAIN_ROW)) -ne $(($(size "$home/dlroll.!ns") / ANSI_ROW)) ]; then
    if [ -e "$home/dlroll.jnl" ]; then
      journalled_splits=$((journalled_splits + 1))
    else
      split_kills=$((split_kills + 1))
    fi
  fi
  screen_whole "$home/text/logoff.asc" "$home/good.asc.head" "$home/good.asc.tail" $PLAIN_ROW ||
    torn_screens=$((torn_screens + 1))
  screen_whole "$home/text/logoff.ans" "$home/good.ans.head" "$home/good.ans.tail" $ANSI_ROW ||
    torn_screens=$((torn_screens + 1))
  if [ $(($(size "$home/dlroll.!sc") % PLAIN_ROW)) -ne 0 ] ||
     [ $(($(size "$home/dlroll.!ns") % ANSI_ROW)) -ne 0 ]; then
    torn_list=$((torn_list + 1))
  fi
  if [ "$(leftovers "$home")" -ne 0 ]; then
    leftover_kills=$((leftover_kills + 1))
    [ -z "${STRESS_DEBUG:-}" ] || ls -A "$home" "$home/text" >&2
  fi
  if ((i % 100 == 0)); then echo "  $i doors..."; fi
done

torn_rows=$(($(torn_rows_from "$home/dlroll.!sc" "$plain_start" 79) +
             $(torn_rows_from "$home/dlroll.!ns" "$ansi_start" 118)))
# A row of a door that ended with 0 must be in both lists.
names() { tail -c +$(($2 + 1)) "$1" | grep -ao 'K[0-9]\{5\}' | sort -u; }
lost_rows=0
if [ ${#completed[@]} -gt 0 ]; then
  lost_rows=$(( $(comm -23 <(printf '%s\n' "${completed[@]}" | sort) \
                           <(names "$home/dlroll.!sc" "$plain_start") | wc -l) +
                $(comm -23 <(printf '%s\n' "${completed[@]}" | sort) \
                           <(names "$home/dlroll.!ns" "$ansi_start") | wc -l) ))
fi
# The base rows are all still there, in order.
base_plain=$(head -c "$plain_start" "$home/dlroll.!sc" | grep -c 'BASE-' || true)
[ "$base_plain" -eq $((plain_start / PLAIN_ROW - 1)) ] || lost_rows=$((lost_rows + 1))

# One more door finishes what a kill left half done; then the lists must be
# in step row by row, each killed door's row in both or neither, once.
add "$home" "LAST"
last_code=0
wait $! || last_code=$?
rm -f "$home/input.LAST"
plain_rows=$(($(size "$home/dlroll.!sc") / PLAIN_ROW))
ansi_rows=$(($(size "$home/dlroll.!ns") / ANSI_ROW))
out_of_step=$(rows_out_of_step "$home")
all_names() { tail -c +$(($2 + 1)) "$1" | grep -ao 'K[0-9]\{5\}\|LAST' | sort; }
one_list_only=$(comm -3 <(all_names "$home/dlroll.!sc" "$plain_start" | uniq) \
                        <(all_names "$home/dlroll.!ns" "$ansi_start" | uniq) | wc -l)
rows_twice=$(( $(all_names "$home/dlroll.!sc" "$plain_start" | uniq -d | wc -l) +
               $(all_names "$home/dlroll.!ns" "$ansi_start" | uniq -d | wc -l) ))
in_step=yes
[ "$last_code" -eq 0 ] && [ "$out_of_step" -eq 0 ] && [ "$one_list_only" -eq 0 ] &&
  [ "$rows_twice" -eq 0 ] && [ "$plain_rows" -eq "$ansi_rows" ] || in_step=no

# --- Nodes adding at once ----------------------------------------------------

node_report=""
for n in $nodes; do
  home="$dir/nodes-$n"
  make_home "$home" "$node_rows"
  start=$(now_ms)
  pids=()
  for ((j = 1; j <= n; j++)); do
    add "$home" "$(printf 'N%03d' "$j")"
    pids+=($!)
  done
  node_failed=0
  for pid in "${pids[@]}"; do wait "$pid" || node_failed=$((node_failed + 1)); done
  took=$(($(now_ms) - start))
  plain_names=$(tail -c +$((node_rows * PLAIN_ROW + 1)) "$home/dlroll.!sc" | grep -ao 'N[0-9]\{3\}')
  ansi_names=$(tail -c +$((node_rows * ANSI_ROW + 1)) "$home/dlroll.!ns" | grep -ao 'N[0-9]\{3\}')
  count() { printf '%s\n' "$1" | grep -c N || true; }
  count_unique() { printf '%s\n' "$1" | sort -u | grep -c N || true; }
  up=$(count_unique "$plain_names"); ua=$(count_unique "$ansi_names")
  node_lost=$(( (n - up) + (n - ua) ))
  node_twice=$(( ($(count "$plain_names") - up) + ($(count "$ansi_names") - ua) ))
  same_order=yes
  [ "$plain_names" = "$ansi_names" ] || same_order=no
  shown=$(grep -ac 'N[0-9]\{3\}\|BASE-' "$home/text/logoff.asc" || true)
  node_torn=0
  [ $(($(size "$home/dlroll.!sc") % PLAIN_ROW)) -eq 0 ] || node_torn=$((node_torn + 1))
  [ $(($(size "$home/dlroll.!ns") % ANSI_ROW)) -eq 0 ] || node_torn=$((node_torn + 1))
  node_report+=$(printf '\n  %3d nodes: %6d ms, %d failed, %d lost rows, %d rows twice, %d torn lists, same order in both: %s, last screen shows %d of %d rows, leftover files: %d' \
    "$n" "$took" "$node_failed" "$node_lost" "$node_twice" "$node_torn" "$same_order" \
    "$shown" $((node_rows + n)) "$(leftovers "$home")")
  rm -rf "$home"
done

cat <<REPORT

Kills during rebuilds of lists of $rows rows (one door's run: $run_ms ms):
  doors started:   $kills ($((kills - sent_term)) sent SIGKILL, $sent_term SIGTERM)
  killed:          $killed
  ended with 0:    $finished
  hung up:         $hung_up (SIGTERM before the lock: exit 1, or 143 at the door's start; nothing changed)
  ended otherwise: $failed
  torn screens:    $torn_screens
  torn rows:       $torn_rows (lists not in whole rows after a kill: $torn_list)
  split rows:      $split_kills (kills after which the lists differed with no journal;
                   $journalled_splits more with one, for the next door to mend)
  leftover files:  $leftover_kills (kills after which one was found)
  lost rows:       $lost_rows
  after one more door: in step: $in_step (exit $last_code; plain $plain_rows, ANSI $ansi_rows rows; rows out of step: $out_of_step, in one list only: $one_list_only, twice: $rows_twice)
Nodes adding at once to lists of $node_rows rows:$node_report
REPORT
