/*
 * Settles the choice in a first pass and discards in a second, since a later default stream can
 * still replace the one chosen.
 */
#include "maker/sound_stream.h"

namespace maker {

int chooseSoundStream(AVFormatContext& format) {
    int chosen = -1;
    for (unsigned i = 0; i < format.nb_streams; ++i) {
        const AVStream* stream = format.streams[i];
        if (stream->codecpar->codec_type != AVMEDIA_TYPE_AUDIO) continue;
        // Of two default streams the first stays.
        if (chosen < 0 || ((stream->disposition & AV_DISPOSITION_DEFAULT) &&
                           !(format.streams[chosen]->disposition & AV_DISPOSITION_DEFAULT)))
            chosen = int(i);
    }
    // With no audio, chosen is -1 and every stream is discarded.
    for (unsigned i = 0; i < format.nb_streams; ++i)
        if (int(i) != chosen) format.streams[i]->discard = AVDISCARD_ALL;
    return chosen;
}

}  // namespace maker
