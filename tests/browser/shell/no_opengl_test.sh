#!/usr/bin/env bash
# Quorvel on X11 loads nothing of OpenGL before its first preview: once its
# window shows, none of Mesa's drivers, LLVM or GLX's Mesa library is mapped.
# Nor is anything of FFmpeg or libebur128, which come with the maker's module
# when 我的铃声 or the maker first needs it, nor the web engine or Qt Quick,
# which come with the web view's module on the first preview.
# Run by under_openbox.sh. no_opengl_test.sh QUORVEL
set -euo pipefail
QUORVEL_CATALOGUE_HOST=127.0.0.1:1 "$1" >/dev/null 2>&1 &
pid=$!
trap 'kill "$pid" 2>/dev/null || true' EXIT
shown() { xdotool search --onlyvisible --pid "$pid" >/dev/null 2>&1; }
for _ in $(seq 100); do shown && break; sleep 0.1; done
shown || { echo "FAIL: Quorvel showed no window" >&2; exit 1; }
sleep 1
if grep -E 'libLLVM|_dri\.so|libGLX_mesa|libEGL_mesa' "/proc/$pid/maps"; then
  echo "FAIL: OpenGL is loaded before any preview" >&2
  exit 1
fi
if grep -E 'libavformat|libavcodec|libswresample|libebur128|libquorvel-maker' "/proc/$pid/maps"; then
  echo "FAIL: the maker's audio libraries are loaded at start-up" >&2
  exit 1
fi
if grep -E 'libQt6WebEngine|libQt6Quick|libquorvel-web-view' "/proc/$pid/maps"; then
  echo "FAIL: the web engine is loaded before any preview" >&2
  exit 1
fi
echo "no OpenGL, FFmpeg or web engine in Quorvel's memory"
