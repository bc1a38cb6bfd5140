#!/usr/bin/env bash
# Plays every campaign level with the autoplay bot at the given seeds and counts the wins.
#   tools/campaign_wins.sh [FIRELINE] [SEEDS...]     (default: build/release/app/fireline, seeds 1 2 3)
# The bot skips every cutscene (CAMPAIGN_WINS_WATCH=1: it watches them instead) and plays each
# level for as long as the level can last (the autoplay's own default length).
# Prints one line per level that was not won and, per seed, "wins W of 60".
set -u
bin=${1:-build/release/app/fireline}
shift || true
seeds=${*:-1 2 3}
skip=--skip-cutscenes
[ "${CAMPAIGN_WINS_WATCH:-0}" = 1 ] && skip=
for seed in $seeds; do
  wins=0
  for campaign in classic snow market; do
    for level in $(seq 0 19); do
      outcome=$("$bin" autoplay --campaign "$campaign" --level "$level" --seed "$seed" --unlock-level $skip 2>/dev/null |
                sed -n 's/^t=[0-9.]* outcome //p' | tail -1)
      if [ "$outcome" = "won" ]; then
        wins=$((wins + 1))
      else
        echo "seed $seed $campaign $level: ${outcome:-no outcome}"
      fi
    done
  done
  echo "seed $seed: wins $wins of 60"
done
