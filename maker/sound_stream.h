// The stream of a file that a song is cut from: in a song, its sound; in a
// video, its default audio stream (the one marked default, else the first
// audio stream). Every other stream is discarded before the streams are
// looked at, so that no packet of a picture is read for its codec and no
// frame of video is ever decoded.
#pragma once

extern "C" {
#include <libavformat/avformat.h>
}

namespace maker {

// The index of the sound, after every other stream of `format` was set to be
// discarded; -1 when the file has no audio stream.
[[nodiscard]] int chooseSoundStream(AVFormatContext& format);

}  // namespace maker
