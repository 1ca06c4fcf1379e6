#!/usr/bin/env bash
# quorvel-ringtone against FFmpeg's own tools: the fixtures are sine songs
# with a quiet part and a loud part made by the ffmpeg command; ffprobe reads
# the clips' durations, formats and tags, ffmpeg's ebur128 filter is the
# independent meter, and the WAV clips are compared sample by sample.
# ringtone_test.sh QUORVEL_RINGTONE VERSION
set -euo pipefail
ringtone=$(realpath "$1")
version=$2
work=$(mktemp -d /tmp/quorvel-ringtone.XXXXXX)
trap 'rm -rf "$work"' EXIT
cd "$work"
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
ff() { ffmpeg -nostdin -v error -y "$@"; }

# 20 s quiet, 30 s loud, 20 s quiet; stereo at 44.1 kHz.
quiet="sine=f=440:d=20,volume=0.03"
ff -f lavfi -i "$quiet" -f lavfi -i "sine=f=660:d=30,volume=0.5" -f lavfi -i "$quiet" \
   -filter_complex "[0][1][2]concat=n=3:v=0:a=1,pan=stereo|c0=c0|c1=0.8*c0" -c:a pcm_s16le song.wav
ff -i song.wav -c:a libmp3lame -b:a 320k -metadata title="Loud Part" song.mp3
ff -f lavfi -i "sine=f=500:d=10" -ac 2 -c:a pcm_s16le short.wav
# White noise: the lossy encoders' low-pass takes away the most of its loudness.
ff -f lavfi -i "anoisesrc=c=white:a=0.3:r=44100:d=40:seed=7" -ac 2 -c:a pcm_s16le noise.wav
# A quiet tone with a full-scale click every second: the true peak, not the
# loudness, limits its gain.
ff -f lavfi -i "aevalsrc=0.01*sin(2*PI*300*t)+0.98*lt(mod(t\,1)\,0.0005):s=44100:d=20" \
   -ac 2 -c:a pcm_s16le clicks.wav

# python3 helpers over WAV files: frames as lists of samples.
wav_py='
import sys, wave, struct
def frames(path):
    w = wave.open(path)
    n, c = w.getnframes(), w.getnchannels()
    data = struct.unpack("<%dh" % (n * c), w.readframes(n))
    return c, data
'
# The playing time: an MP3 starts late by the encoder's delay, which players skip.
duration() {
  ffprobe -v error -show_entries format=duration,start_time -of csv=p=0 "$1" |
    awk -F, '{print $2 - $1}'
}
# within FRAMES frames of SECONDS
near() { python3 -c "import sys; sys.exit(abs(float('$1') - $2) > $3 / 44100)"; }
meter() {  # "I PEAK" of a file by ffmpeg's ebur128 filter
  ffmpeg -nostdin -nostats -i "$1" -af ebur128=peak=true -f null - 2>&1 |
    awk '/Integrated loudness:/ {i=1} i && /I:/ {l=$2} /True peak:/ {p=1} p && /Peak:/ {k=$2} END {print l, k}'
}

# --- Questions answered on standard output with status 0.
for question in --help -h "song.wav --help" "--help -o x.wav"; do
  status=0
  # shellcheck disable=SC2086
  "$ringtone" $question >out.txt 2>err.txt || status=$?
  [ "$status" -eq 0 ] || fail "$question: status $status: $(cat err.txt)"
  grep -q '用法: quorvel-ringtone' out.txt || fail "$question printed no usage: $(cat out.txt)"
  grep -q -- '--loudness' out.txt || fail "$question: the usage names no --loudness"
  [ ! -s err.txt ] || fail "$question wrote to standard error: $(cat err.txt)"
done
status=0
"$ringtone" --version >out.txt 2>err.txt || status=$?
[ "$status" -eq 0 ] && [ "$(cat out.txt)" = "quorvel-ringtone $version" ] ||
  fail "--version: status $status, said $(cat out.txt) $(cat err.txt)"
rm -f out.txt err.txt

# --- Both forms of time: seconds and mm:ss(.mmm), exact to the frame.
while read -r start end from to; do
  rm -f form.wav
  "$ringtone" song.wav -o form.wav --start "$start" --end "$end" --fade-in 0 --fade-out 0 \
    --loudness off || { fail "--start $start --end $end was refused"; continue; }
  python3 -c "$wav_py
c, src = frames('song.wav')
_, clip = frames('form.wav')
a, b = round($from * 44100), round($to * 44100)
sys.exit(clip != src[a * c:b * c])" || fail "--start $start --end $end is not $from-$to s"
done <<'EOF_TIMES'
12.5 00:20 12.5 20
1:02.5 01:05 62.5 65
0:05.25 7 5.25 7
00:30.000 31.5 30 31.5
EOF_TIMES
rm -f form.wav

# --- The suggestion's stretch is said on standard output, and only then.
"$ringtone" song.wav -o told.ogg >out.txt || fail "told.ogg was not made"
[ "$(cat out.txt)" = "选段 00:20.000 – 00:50.000" ] || fail "the stretch said: $(cat out.txt)"
"$ringtone" song.wav -o quiet.ogg --start 1 --end 3 >out.txt || fail "quiet.ogg was not made"
[ ! -s out.txt ] || fail "a given stretch was said: $(cat out.txt)"
rm -f out.txt told.ogg quiet.ogg

# --- Every format lands within 0.3 LU of the target by ffmpeg's meter, on a
# song whose loudness the lossy encoders move the most.
for f in m4r ogg mp3 wav; do
  for target in -14 -20; do
    rm -f "leveled.$f"
    "$ringtone" noise.wav -o "leveled.$f" --start 5 --end 35 --loudness "$target" ||
      fail "leveled.$f was not made"
    read -r lufs peak < <(meter "leveled.$f")
    python3 -c "import sys; sys.exit(not (abs($lufs - ($target)) <= 0.3 and $peak < -1))" ||
      fail "leveled.$f for $target LUFS: $lufs LUFS, true peak $peak dBTP"
    rm -f "leveled.$f"
  done
done

# --- A download cut short: cut from what is there, with a warning line.
head -c 1200000 song.mp3 >cutoff.mp3
rm -f cutoff.ogg
"$ringtone" cutoff.mp3 -o cutoff.ogg 2>err.txt >out.txt || fail "a cut-off song was refused: $(cat err.txt)"
grep -q '^quorvel-ringtone: .*不完整' err.txt || fail "a cut-off song, no warning: $(cat err.txt)"
[ -s cutoff.ogg ] || fail "a cut-off song gave no ringtone"
ff -i song.wav -c:a libvorbis whole-song.ogg
for whole in song.mp3 whole-song.ogg; do
  rm -f whole.ogg
  "$ringtone" "$whole" -o whole.ogg 2>err.txt >out.txt
  [ ! -s err.txt ] || fail "the whole $whole was warned about: $(cat err.txt)"
done
rm -f err.txt out.txt cutoff.ogg whole.ogg whole-song.ogg

# --- The clip's duration is the selection's, within one encoder frame.
for case in "m4r 1024" "ogg 2048" "mp3 1152" "wav 1"; do
  set -- $case
  "$ringtone" song.mp3 -o "cut.$1" --start 5 --end 25.5 || fail "cut.$1 was not made"
  near "$(duration "cut.$1")" 20.5 "$2" || fail "cut.$1 lasts $(duration "cut.$1") s, not 20.5 s"
done

# --- The .m4r is AAC-LC in MP4 with the M4A brand, and carries the title.
probe=$(ffprobe -v error -show_entries stream=codec_name,profile:format_tags=major_brand,title \
        -of default=nw=1 cut.m4r)
grep -qx 'codec_name=aac' <<<"$probe" || fail "cut.m4r is not AAC: $probe"
grep -qx 'profile=LC' <<<"$probe" || fail "cut.m4r is not AAC-LC: $probe"
grep -qx 'TAG:major_brand=M4A ' <<<"$probe" || fail "cut.m4r's brand: $probe"
grep -qx 'TAG:title=Loud Part' <<<"$probe" || fail "cut.m4r's title: $probe"
for f in cut.ogg cut.mp3; do
  ffprobe -v error -show_entries format_tags=title:stream_tags=title -of default=nw=1 "$f" |
    grep -qix 'TAG:title=Loud Part' || fail "$f has no title"
done
[ "$(ffprobe -v error -show_entries stream=codec_name -of default=nw=1:nk=1 cut.ogg)" = vorbis ] ||
  fail "cut.ogg is not Vorbis"

# --- A part far into the song is the same samples as a whole decode gives
# (the command seeks near it instead of decoding from the start): the
# command's own cut from the start is the reference, and at 44.1 kHz
# ffmpeg's whole decode as well, for each format.
for encoding in "wav pcm_s16le 44100" "mp3 libmp3lame 44100" "m4a aac 44100" "ogg libvorbis 44100" \
                "flac flac 44100" "wav pcm_s16le 48000"; do
  set -- $encoding
  ff -i song.wav -ar "$3" -c:a "$2" "far.$3.$1"
  rm -f far.wav
  "$ringtone" "far.$3.$1" -o far.wav --start 40 --end 45 --fade-in 0 --fade-out 0 --loudness off ||
    fail "far.$3.$1 was not cut"
  rm -f near.wav
  "$ringtone" "far.$3.$1" -o near.wav --start 0 --end 45 --fade-in 0 --fade-out 0 --loudness off
  python3 -c "$wav_py
c, clip = frames('far.wav')
_, whole = frames('near.wav')
sys.exit(list(clip) != list(whole[40 * 44100 * c:45 * 44100 * c]))" ||
    fail "40-45 s of far.$3.$1 is not what a whole decode gives"
  if [ "$3" = 44100 ]; then
    ff -i "far.$3.$1" -ac 2 -f s16le far.raw
    python3 -c "$wav_py
c, clip = frames('far.wav')
whole = open('far.raw', 'rb').read()[40 * 44100 * 4:45 * 44100 * 4]
sys.exit(list(clip) != list(struct.unpack('<%dh' % (len(whole) // 2), whole)))" ||
      fail "40-45 s of far.$3.$1 is not what ffmpeg decodes there"
  fi
  rm -f "far.$3.$1" far.raw far.wav near.wav
done

# --- A faded clip's first and last samples are silent, in every channel.
"$ringtone" song.wav -o faded.wav --start 25 --end 35 --loudness off
python3 -c "$wav_py
c, d = frames('faded.wav')
sys.exit(not (all(s == 0 for s in d[:c]) and all(s == 0 for s in d[-c:]) and any(d[c * 5000:c * 6000])))" ||
  fail "the faded clip does not start and end silent"
# Fades longer than the clip share it and still end silent.
"$ringtone" song.wav -o overlong.wav --start 30 --end 31 --fade-in 2 --fade-out 2 --loudness off
python3 -c "$wav_py
c, d = frames('overlong.wav')
sys.exit(not (len(d) == 44100 * c and all(s == 0 for s in d[:c] + d[-c:])))" ||
  fail "fades longer than the clip"

# --- Without fades and loudness the clip is the selection's own samples.
for selection in "12.3456 27.0001" "0 3" "69 70"; do
  set -- $selection
  rm -f own.wav
  "$ringtone" song.wav -o own.wav --start "$1" --end "$2" --fade-in 0 --fade-out 0 --loudness off
  python3 -c "$wav_py
c, src = frames('song.wav')
_, clip = frames('own.wav')
a, b = round($1 * 44100), round($2 * 44100)
sys.exit(clip != src[a * c:b * c])" || fail "the clip $1-$2 is not the song's own samples"
done

# --- Loudness: -14 LUFS within 1 LU, the true peak under -1 dBTP, in every format.
for f in m4r ogg mp3 wav; do
  "$ringtone" song.mp3 -o "loud.$f" || fail "loud.$f was not made"
  read -r lufs peak < <(meter "loud.$f")
  python3 -c "import sys; sys.exit(not (abs($lufs + 14) <= 1 and $peak < -1))" ||
    fail "loud.$f: $lufs LUFS, true peak $peak dBTP"
done
# The click track gets the lower, the peak's, gain.
"$ringtone" clicks.wav -o clicks.ogg --fade-in 0 --fade-out 0
read -r lufs peak < <(meter clicks.ogg)
python3 -c "import sys; sys.exit(not ($peak < -1 and $lufs < -16))" ||
  fail "clicks.ogg: $lufs LUFS, true peak $peak dBTP"
# A target the true peak keeps out of reach is reached as far as the peak
# lets it, and the line says what was reached.
for f in wav ogg; do
  "$ringtone" clicks.wav -o "reach.$f" --fade-in 0 --fade-out 0 2>err.txt || fail "reach.$f"
  read -r lufs peak < <(meter "reach.$f")
  python3 -c "import sys; sys.exit(not (-1.5 <= $peak < -1))" ||
    fail "reach.$f stops short of the peak's limit: true peak $peak dBTP"
  grep -q "^quorvel-ringtone: .*响度只达到 .*LUFS" err.txt || fail "reach.$f said: $(cat err.txt)"
  reached=$(grep -o '达到 [-0-9.]*' err.txt | cut -d' ' -f2)
  python3 -c "import sys; sys.exit(abs($reached - ($lufs)) > 0.3)" ||
    fail "reach.$f said $reached LUFS, ffmpeg measures $lufs"
done
"$ringtone" song.wav -o level14.wav --start 25 --end 35 2>err.txt
[ ! -s err.txt ] || fail "a reachable target was warned about: $(cat err.txt)"
rm -f err.txt reach.wav reach.ogg level14.wav
# --loudness off leaves the level alone; another target is reached as well.
"$ringtone" song.wav -o level.wav --start 25 --end 35 --loudness -20
read -r lufs peak < <(meter level.wav)
python3 -c "import sys; sys.exit(abs($lufs + 20) > 1)" || fail "--loudness -20 gave $lufs LUFS"

# --- The suggestion is the loud part: 30 s that begin where it begins.
"$ringtone" song.wav -o suggested.wav --fade-in 0 --fade-out 0 --loudness off
python3 -c "$wav_py
c, src = frames('song.wav')
_, clip = frames('suggested.wav')
n = len(clip) // c
starts = [k for k in range(18 * 10, 22 * 10) if clip == src[k * 4410 * c:(k * 4410 + n) * c]]
sys.exit(not (n == 30 * 44100 and starts and abs(starts[0] / 10 - 20) <= 0.5))" ||
  fail "the suggestion is not the loud part"
"$ringtone" short.wav -o short.m4r
near "$(duration short.m4r)" 10 1024 || fail "a 10 s song's suggestion lasts $(duration short.m4r) s"

# --- Bad input: one clear line, a status other than 0, nothing under the
# output name and no hidden file left.
printf '<!DOCTYPE html><html><head><title>404</title></head><body>Not found</body></html>\n' >page.mp3
: >empty.mp3
ff -i song.wav -t 20 -c:a aac whole.m4a
head -c 200000 whole.m4a >truncated.m4a
head -c 300 song.mp3 >stub.mp3
ff -f lavfi -i testsrc=d=1:s=64x64 -c:v mpeg4 video.mkv
ff -f lavfi -i anullsrc=r=8000:cl=mono -t 1500 -c:a pcm_u8 long.wav
ff -i song.wav -t 45 -c:a pcm_s16le song45.wav
echo keep >taken.ogg
bad() {  # NAME OUTPUT ARGS...: the command refuses
  local name=$1 output=$2
  shift 2
  local before
  before=$(ls -A)
  local status=0
  "$ringtone" "$@" 2>err.txt || status=$?
  [ "$status" -ne 0 ] || fail "$name: exit status 0"
  [ "$(wc -l <err.txt)" -eq 1 ] && [ -s err.txt ] || fail "$name: not one line: $(cat err.txt)"
  grep -q '^quorvel-ringtone: ' err.txt || fail "$name: $(cat err.txt)"
  if [ "$output" != taken.ogg ]; then
    [ ! -e "$output" ] || fail "$name: $output was left"
  fi
  [ "$(ls -A | grep -v '^err.txt$')" = "$(grep -v '^err.txt$' <<<"$before")" ] ||
    fail "$name: files left: $(ls -A)"
  echo "$name: $(cat err.txt)"
}
bad "HTML page" out.mp3 page.mp3 -o out.mp3
bad "0-byte file" out.m4r empty.mp3 -o out.m4r
bad "truncated MP4" out.m4r truncated.m4a -o out.m4r
bad "no whole frame" out.ogg stub.mp3 -o out.ogg
bad "no audio stream" out.ogg video.mkv -o out.ogg
bad "missing file" out.ogg nothing.mp3 -o out.ogg
bad "25-minute song" out.ogg long.wav -o out.ogg
bad "0 s selection" out.ogg song.mp3 -o out.ogg --start 5 --end 5
bad "end before start" out.ogg song.mp3 -o out.ogg --start 9 --end 5
bad "start past the end" out.ogg song.mp3 -o out.ogg --start 100 --end 110
bad "end past the end" out.ogg song.mp3 -o out.ogg --start 60 --end 80
bad "only a start, past the end" out.ogg song.mp3 -o out.ogg --start 75
grep -q '超出' err.txt || fail "a start past the end: $(cat err.txt)"
bad "over 40 s m4r" out.m4r song.mp3 -o out.m4r --start 0 --end 40.1
bad "over 40 s M4R" out.M4R song45.wav -o out.M4R --start 0 --end 41
bad "output exists" taken.ogg song.mp3 -o taken.ogg --start 0 --end 5
[ "$(cat taken.ogg)" = keep ] || fail "the existing file was changed"
bad "unknown format" out.flac song.mp3 -o out.flac
bad "bad number" out.ogg song.mp3 -o out.ogg --start abc
# Numbers that are not times or out of range: refused before anything is
# decoded, each for its own reason.
while read -r name reason option value; do
  bad "$name" out.ogg song.mp3 -o out.ogg "$option" "$value"
  grep -q -- "$reason" err.txt || fail "$name: not for its reason ($reason): $(cat err.txt)"
done <<'EOF_NUMBERS'
hexadecimal 写成秒数 --start 0x10
decimal-comma 写成秒数 --start 1,5
not-a-number 写成秒数 --end nan
infinite 写成秒数 --end inf
exponent 写成秒数 --start 1e308
huge-end 写成秒数 --end 1e308
beyond-20-minutes 20 --start 99999
huge-fade 秒数 --fade-in 1e10
long-fade 10 --fade-out 11
negative-time 写成秒数 --start -3
bad-loudness LUFS --loudness loud
quiet-loudness -70 --loudness -100
nan-loudness LUFS --loudness nan
EOF_NUMBERS
bad "under 1 s" out.ogg song.mp3 -o out.ogg --start 5 --end 5.5
grep -q '至少要 1 秒' err.txt || fail "under 1 s: $(cat err.txt)"
bad "under 1 s at the song's end" out.ogg song.mp3 -o out.ogg --start 69.5
grep -q '至少要 1 秒' err.txt || fail "under 1 s at the end: $(cat err.txt)"
bad "unknown option" out.ogg song.mp3 -o out.ogg --bogus 1
bad "a value missing" out.ogg song.mp3 -o out.ogg --start
bad "two inputs" out.ogg song.mp3 song.wav -o out.ogg
bad "negative fade" out.ogg song.mp3 -o out.ogg --fade-in -1
bad "no output" out.ogg song.mp3
bad "folder missing" nowhere/out.ogg song.mp3 -o nowhere/out.ogg
# A full disk: the file size limit makes the writes fail as ENOSPC would.
(ulimit -f 64; trap '' XFSZ; bad "full disk" full.wav song.wav -o full.wav --start 0 --end 30) ||
  failures=$((failures + 1))
grep -q '磁盘已满' err.txt || fail "full disk: $(cat err.txt)"
# --analyse: one JSON object, no file written, the suggestion the cut takes.
before=$(ls | sort)
if "$ringtone" song.wav --analyse >analysis.json 2>err.txt; then
  [ ! -s err.txt ] || fail "--analyse wrote to standard error: $(cat err.txt)"
  python3 - analysis.json <<'EOF_JSON' || fail "--analyse: $(cat analysis.json)"
import json, sys
with open(sys.argv[1]) as f:
    lines = f.read().splitlines()
assert len(lines) == 1, lines
a = json.loads(lines[0])
assert set(a) == {"tempo", "beats", "steady", "suggestion", "loudness", "duration"}, a
assert a["steady"] is False and a["tempo"] == 0 and a["beats"] == [], a
assert abs(a["duration"] - 70) < 0.01, a
assert abs(a["suggestion"]["start"] - 20) < 0.11 and abs(a["suggestion"]["end"] - 50) < 0.11, a
assert -30 < a["loudness"] < -5, a
EOF_JSON
else
  fail "--analyse: status $?: $(cat err.txt)"
fi
[ "$(ls | grep -v '^analysis.json$' | grep -v '^err.txt$' | sort)" = "$(echo "$before" | grep -v '^analysis.json$' | grep -v '^err.txt$')" ] ||
  fail "--analyse wrote a file"
# The clicks every second: 60 BPM, a beat on each click.
"$ringtone" clicks.wav --analyse >clicks.json 2>err.txt || fail "--analyse clicks: $(cat err.txt)"
python3 - clicks.json <<'EOF_JSON' || fail "--analyse clicks: $(cat clicks.json)"
import json, sys
a = json.load(open(sys.argv[1]))
assert a["steady"] is True and abs(a["tempo"] - 60) < 0.6, a
assert len(a["beats"]) == 20 and all(abs(b - round(b)) < 0.02 for b in a["beats"]), a
EOF_JSON
bad "analyse a missing song" out.ogg nothing.mp3 --analyse
# exactly 40 s is an iPhone ringtone
"$ringtone" song45.wav -o forty.m4r --start 0 --end 40 || fail "a 40 s .m4r was refused"

[ "$failures" -eq 0 ] || { echo "$failures failure(s)" >&2; exit 1; }
echo "quorvel-ringtone: exact, loud enough, and refuses bad input cleanly"
