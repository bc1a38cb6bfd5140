#!/usr/bin/env bash
# Plays every campaign level with the autoplay bot at the given seeds and counts the wins.
#   tools/campaign_wins.sh [FIRELINE] [SEEDS...]     (default: build/release/app/fireline, seeds 1 2 3)
# Prints one line per level that was not won and, per seed, "wins W of 60".
set -u
bin=${1:-build/release/app/fireline}
shift || true
seeds=${*:-1 2 3}
for seed in $seeds; do
  wins=0
  for campaign in classic snow market; do
    for level in $(seq 0 19); do
      outcome=$("$bin" autoplay --campaign "$campaign" --level "$level" --seed "$seed" --seconds 500 --unlock-level 2>/dev/null |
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
