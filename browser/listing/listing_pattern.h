// The regular expression that picks one song out of a catalogue listing page.
// Its seven groups: 1 the id for the play script, 2 the song name, 3 the id for
// the switch script, 4 a link address, 5 the singer, 6 the duration, 7 the
// play count.
#pragma once

namespace listing {

inline constexpr const char* listingPattern =
    R"re(jPlaySongWithRid\("(.*?)", "play".*?"listTex2">(.*?)</a>.*?jPlaySongWithRid\("(.*?)", )re"
    R"re("switch".*?href="(.*?)".*?class="listArtist">(.*?)</span><span class="listTime">(.*?)</span>)re"
    R"re(<span class="listMen">(.*?)</span></li>)re";

}  // namespace listing
