// The song-address lookup as the windows wait for it: they keep painting,
// with a wait cursor, and take no input meanwhile.
#pragma once

#include "browser/listing/song_service.h"
#include "platform/text.h"

#include <QObject>

#include <chrono>
#include <functional>

namespace shell {

// The song's audio address from the download-address service, asked on a
// thread of its own while the UI thread runs its events. A click or a key
// pressed during the wait is dropped, not run afterwards. After patience
// without an answer, the address is empty, as when the service answers
// nothing.
[[nodiscard]] platform::Text lookUpAudioAddress(
    const platform::Text& songId, std::chrono::milliseconds patience = listing::kAddressLookupTime);

// The same lookup without a wait: the service is asked on a thread of its
// own and the answer handed to answered on the UI thread, unless the context
// object is gone by then. False when no thread could be started.
[[nodiscard]] bool lookUpAudioAddressLater(const platform::Text& songId, QObject* context,
                                           std::function<void(platform::Text)> answered);

}  // namespace shell
