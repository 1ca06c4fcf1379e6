#!/usr/bin/env bash
# quorvel-ringtone over the formats users' songs come in, made by the ffmpeg
# command: songs in their own containers and videos with their sound, cut by
# their start and end and by the suggestion; a video without sound is refused
# with the reason and writes nothing. ffprobe reads the clips back.
# formats_test.sh QUORVEL_RINGTONE
set -euo pipefail
ringtone=$(realpath "$1")
work=$(mktemp -d /tmp/quorvel-formats.XXXXXX)
trap 'rm -rf "$work"' EXIT
cd "$work"
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
ff() { ffmpeg -nostdin -v error -y "$@"; }

tone=(-f lavfi -i "sine=f=440:sample_rate=48000:d=12")
picture=(-f lavfi -i "testsrc2=size=320x240:rate=25:d=12")
h264=(-c:v libx264 -preset ultrafast -pix_fmt yuv420p)
ff "${tone[@]}" -c:a flac song.flac
ff "${tone[@]}" -c:a libopus -b:a 64k song.ogg
ff "${tone[@]}" -c:a aac -b:a 96k song.m4a
ff "${tone[@]}" -c:a pcm_s16le song.wav
ff "${picture[@]}" "${tone[@]}" "${h264[@]}" -c:a aac video.mp4
ff "${picture[@]}" "${tone[@]}" "${h264[@]}" -c:a aac video.mkv
ff "${picture[@]}" "${h264[@]}" -an silent.mp4

duration() { ffprobe -v error -show_entries format=duration -of csv=p=0 "$1"; }
within() { python3 -c "import sys; sys.exit(abs(float('$1') - $2) > $3)"; }

for input in song.flac song.ogg song.m4a song.wav video.mp4 video.mkv; do
  # A stretch given by its bounds.
  if ! "$ringtone" "$input" -o "$input.cut.wav" --start 2 --end 9 2>err; then
    fail "$input --start 2 --end 9: $(cat err)"
  elif ! within "$(duration "$input.cut.wav")" 7 0.01; then
    fail "$input: the cut is $(duration "$input.cut.wav") s, not 7 s"
  fi
  # The suggestion, which needs the whole song measured.
  if ! out=$("$ringtone" "$input" -o "$input.suggested.m4r" 2>err); then
    fail "$input suggested: $(cat err)"
  else
    [[ $out == 选段* ]] || fail "$input: no stretch said ($out)"
    within "$(duration "$input.suggested.m4r")" 12 0.1 ||
      fail "$input: the suggested clip is $(duration "$input.suggested.m4r") s, not the whole 12 s"
    codec=$(ffprobe -v error -select_streams a -show_entries stream=codec_name -of csv=p=0 \
      "$input.suggested.m4r")
    [[ $codec == aac ]] || fail "$input: the ringtone holds $codec"
    streams=$(ffprobe -v error -show_entries stream=codec_type -of csv=p=0 "$input.suggested.m4r")
    [[ $streams == audio ]] || fail "$input: the ringtone holds streams $streams"
  fi
done

# A song padded with zeros to 100 MB: cut from the frames there are.
ff "${tone[@]}" -c:a libmp3lame -b:a 128k -write_xing 0 padded.mp3
truncate -s +100000000 padded.mp3
if ! "$ringtone" padded.mp3 -o padded.wav >/dev/null 2>err; then
  fail "a song padded with zeros: $(cat err)"
elif ! within "$(duration padded.wav)" 12 0.1; then
  fail "a song padded with zeros gave $(duration padded.wav) s, not 12 s"
fi

# A song on a read-only medium (a tmpfs mounted read-only in a namespace of
# this test's own): cut as any other, and never written to.
if unshare --user --map-root-user --mount true 2>/dev/null; then
  mkdir -p medium
  cp song.flac medium.flac
  sum=$(sha256sum <medium.flac)
  if ! unshare --user --map-root-user --mount bash -c '
      set -e
      mount -t tmpfs none medium
      cp medium.flac medium/song.flac
      mount -o remount,ro medium
      "$0" medium/song.flac -o medium.cut.m4r --start 1 --end 6 >/dev/null
      [ "$(sha256sum <medium/song.flac)" = "$1" ]' "$ringtone" "$sum" 2>err; then
    fail "a song on a read-only medium: $(cat err)"
  fi
  [ -s medium.cut.m4r ] || fail "no ringtone from a song on a read-only medium"
else
  echo "no user namespaces here: the read-only medium is not tried" >&2
fi

status=0
"$ringtone" silent.mp4 -o silent.m4r 2>err || status=$?
[[ $status == 1 ]] || fail "a video without sound: status $status"
grep -q '这个文件里没有声音' err || fail "a video without sound says: $(cat err)"
[[ ! -e silent.m4r ]] || fail "a video without sound wrote a ringtone"

if ((failures)); then
  echo "$failures failure(s)" >&2
  exit 1
fi
echo "all formats passed"
