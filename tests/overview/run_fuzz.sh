#!/bin/sh
# run_fuzz.sh FUZZER SEEDS SECONDS WORKDIR: a bounded libFuzzer run on a fresh corpus folder
# (new inputs go there, never into the seeds).
set -e
rm -rf "$4"
mkdir -p "$4"
exec "$1" -max_total_time="$3" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
    -print_final_stats=1 "$4" "$2"
