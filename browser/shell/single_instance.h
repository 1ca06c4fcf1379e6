// One Quorvel a user session: the first start takes a name of ours on the
// session bus (Qt D-Bus); a later start hands its files to it and ends. The
// files cross as file:// addresses of their own bytes, so that a name that
// is not UTF-8 arrives as it is. Without a session bus, each start is its
// own Quorvel.
#pragma once

#include "browser/ringtones/song_file.h"

#include <QObject>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

namespace shell {

inline constexpr char kInstanceService[] = "org.quorvel.Quorvel";
inline constexpr char kInstancePath[] = "/org/quorvel/Quorvel";
inline constexpr char kInstanceInterface[] = "org.quorvel.Quorvel";

// What a start asks for: the files it names (its arguments after the
// program's, in their own bytes; relative to the working folder), and
// whether it asks for the chooser 添加歌曲… (--add-songs, the desktop
// entry's action 制作手机铃声).
struct StartRequest {
    std::vector<ringtones::NamedPlace> places;
    bool addSongs = false;
};
[[nodiscard]] StartRequest requestOfArguments(int argc, char** argv);
inline constexpr char kAddSongsOption[] = "--add-songs";

class SingleInstance : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.quorvel.Quorvel")
public:
    enum class Start {
        first,     // this start is the session's Quorvel, and serves the name
        alone,     // no session bus (or its Quorvel did not answer): on its own
        handedOn,  // the running Quorvel took the files: this start ends
    };
    // Takes the name, or hands the request to the one that has it.
    [[nodiscard]] Start claim(const StartRequest& request);

    // The files another start handed on (with none, it only asks to be shown).
    std::function<void(const std::vector<ringtones::NamedPlace>&)> onOpen;
    // Another start asked for the chooser.
    std::function<void()> onAddSongs;

public slots:
    // The calls a later start makes: file:// addresses; the chooser.
    Q_SCRIPTABLE void Open(const QStringList& addresses);
    Q_SCRIPTABLE void AddSongs();
};

}  // namespace shell
