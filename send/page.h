// The small page a phone opens at /TOKEN/: the ringtone's name, duration
// and size, a player of the play address, the 下载铃声 button of the
// download address, and what to do with it on an Android phone and on an
// iPhone (how to import an .m4r, or that an iPhone needs one).
#pragma once

#include "send/send_file.h"

#include <cstdint>
#include <string>

namespace sending {

// durationMs < 0: not known, not shown.
[[nodiscard]] std::string pageOf(const SendFile& file, int64_t durationMs);

}  // namespace sending
