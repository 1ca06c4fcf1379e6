// What a maker session needs of the maker window. The window implements it
// over its widgets; the tests, with a fake.
#pragma once

#include "maker/module.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ringtone_maker {

// What the status line says: a hint or a failure goes at the user's next
// action; progress and what was saved stay until replaced.
enum class Note { hint, failure, lasting };

class MakerView {
public:
    virtual ~MakerView() = default;

    // Runs `task` on the UI thread, once, soon; returns at once. Workers hand
    // their results over by it and never touch the view themselves.
    virtual void post(std::function<void()> task) = 0;

    // The part of the song decoded, 0 to 1.
    virtual void showProgress(double part) = 0;
    // The song is decoded: the waveform, the suggested selection, the
    // controls enabled.
    virtual void showSong(std::shared_ptr<const maker::Song> song, const maker::ModuleCalls& calls,
                          maker::Selection suggestion) = 0;
    // The level line (UTF-8).
    virtual void showLevel(const std::string& text) = 0;
    // The status line (UTF-8); empty clears it.
    virtual void showStatus(const std::string& text, Note note) = 0;
    // A save under way (the save button disabled) or not.
    virtual void showSaving(bool saving) = 0;
    // A ringtone was saved as `file`.
    virtual void showSaved(const std::filesystem::path& file) = 0;
    // The selection as a phone rings it is ready to play: `samples`
    // (16-bit, interleaved) hold the clip `times` times, `clipFrames` each,
    // with `gapFrames` of silence between.
    virtual void playRing(std::shared_ptr<const std::vector<int16_t>> samples, int64_t clipFrames,
                          int64_t gapFrames, int times) = 0;
};

}  // namespace ringtone_maker
