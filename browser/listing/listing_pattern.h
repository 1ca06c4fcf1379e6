// The regular expression that picks one song out of a catalogue listing page,
// and what each of its groups holds.
#pragma once

namespace listing {

inline constexpr const char* listingPattern =
    R"re(jPlaySongWithRid\("(.*?)", "play".*?"listTex2">(.*?)</a>.*?jPlaySongWithRid\("(.*?)", )re"
    R"re("switch".*?href="(.*?)".*?class="listArtist">(.*?)</span><span class="listTime">(.*?)</span>)re"
    R"re(<span class="listMen">(.*?)</span></li>)re";

// The listing pattern's groups, from 1.
inline constexpr int kPlayIdGroup = 1;     // the id for the play script
inline constexpr int kNameGroup = 2;       // the song name
inline constexpr int kSwitchIdGroup = 3;   // the id for the switch script
inline constexpr int kLinkGroup = 4;       // a link address
inline constexpr int kSingerGroup = 5;     // the singer
inline constexpr int kDurationGroup = 6;   // the duration
inline constexpr int kPlayCountGroup = 7;  // the play count
inline constexpr int kPatternGroups = 7;

}  // namespace listing
