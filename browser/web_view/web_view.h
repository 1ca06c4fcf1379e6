// The preview's embedded web view as a module: Qt WebEngine, Qt Quick and
// the libraries they bring are loaded with it on the first preview, so that
// a Quorvel that only browses has none of them in memory. One table of calls
// is given by the module's one entry point.
#pragma once

#include <cstdint>

class QString;
class QWidget;

namespace webview {

struct Calls {
    // Changes whenever the table changes, so that a program never calls a
    // module built from other sources.
    uint32_t version;

    // A web view in `parent`, over a page and a profile of its own that are
    // kept in memory only, so that letting the view go lets its whole
    // renderer process go; a page plays as soon as it has loaded. Deleting
    // the view deletes its page and then its profile.
    QWidget* (*make)(QWidget* parent);
    // Starts loading the address in a view that make gave.
    void (*load)(QWidget* view, const QString& address);
};

inline constexpr uint32_t kVersion = 1;

// The module's file, found in the program's folder, and its entry point:
// extern "C" const Calls* quorvel_web_view_calls();
inline constexpr char kFileName[] = "libquorvel-web-view.so";
inline constexpr char kEntry[] = "quorvel_web_view_calls";

}  // namespace webview
