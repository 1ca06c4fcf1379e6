// One maker window's work without its widgets: the song decoded on a
// worker, the selection's level measured on another (a newer measure stops
// the older, which is kept until it ends, so that the UI thread never waits
// for it), the ringtone saved on a third, each result handed to the view
// once, on the UI thread, through MakerView::post. The session is used from
// the UI thread only.
#pragma once

#include "base/error.h"
#include "base/worker.h"
#include "browser/ringtone_maker/maker_view.h"
#include "maker/module.h"

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ringtone_maker {

// The maker's calls, or why there are none (UTF-8). Called off the UI thread:
// loading the module is slow the first time.
using LoadedCalls = base::Result<const maker::ModuleCalls*>;
using CallsLoader = std::function<LoadedCalls()>;

// The ringtone's file name for a name (UTF-8, which the file system keeps as
// it is), under the program's one file-name rule (base::safeFileName), not
// hidden and not empty.
[[nodiscard]] std::string ringtoneFileName(const std::string& name, const char* extension);

class MakerSession {
public:
    // `name` (UTF-8) names the ringtone's file and is its title tag when the
    // song has no title of its own; ringtones go into `folder`.
    MakerSession(MakerView& view, CallsLoader load, std::filesystem::path song, std::string name,
                 std::filesystem::path folder);
    ~MakerSession();  // stops every worker and waits for them
    MakerSession(const MakerSession&) = delete;
    MakerSession& operator=(const MakerSession&) = delete;

    // Starts decoding the song.
    void start();

    [[nodiscard]] bool loaded() const { return song_ != nullptr; }
    [[nodiscard]] bool busy() const { return saving_; }
    [[nodiscard]] const std::shared_ptr<const maker::Song>& song() const { return song_; }
    [[nodiscard]] const maker::ModuleCalls* calls() const { return calls_; }
    [[nodiscard]] const std::filesystem::path& savedFile() const { return saved_; }
    // The current selection's level is known and it is silent.
    [[nodiscard]] bool silent() const { return silent_; }

    // The length line for a selection in a format (UTF-8).
    [[nodiscard]] std::string lengthText(maker::Selection selection, maker::Format format) const;

    // Measures the selection as it would be saved; the level line follows.
    void measure(maker::Selection selection, maker::ClipSettings settings);
    // The user did something: a hint or a failure on the status line goes.
    void userActed();
    // Says a failure of the window's own (a time that is no time, no sound device).
    void fail(const std::string& text);
    // Renders the selection as a phone rings it (its fades and loudness as
    // they will be saved, three times about a second apart) on a worker;
    // MakerView::playRing follows. Asked again while it renders, nothing.
    void ring(maker::Selection selection, maker::ClipSettings settings);
    [[nodiscard]] bool ringing() const { return ringing_; }
    // The beat near the selection's end whose following audio is most like
    // its start's: the end that makes the repeat smoothest. None without beats.
    [[nodiscard]] std::optional<int64_t> smoothLoopEnd(maker::Selection selection) const;

    // Saves the selection. A silent selection is saved only when asked twice.
    void save(maker::Selection selection, const maker::ClipSettings& settings,
              maker::Format format);

private:
    struct Decoded {
        std::shared_ptr<maker::Song> song;
        const maker::ModuleCalls* calls = nullptr;
    };
    struct Measured {
        maker::Level before;
        double gain = 0;
    };
    void onDecoded(const maker::Result<Decoded>& decoded);
    void onMeasured(unsigned generation, const maker::Result<Measured>& measured);
    void onSaved(const maker::Result<std::filesystem::path>& saved);
    void status(const std::string& text, Note note);
    void reapMeters();
    // Posts `task` to the UI thread, dropped there when the session is gone.
    void post(std::function<void()> task);

    MakerView& view_;
    CallsLoader load_;
    std::filesystem::path path_;
    std::string name_;
    std::filesystem::path folder_;
    const maker::ModuleCalls* calls_ = nullptr;
    std::shared_ptr<const maker::Song> song_;
    std::filesystem::path saved_;
    bool saving_ = false;
    unsigned generation_ = 0;
    Note note_ = Note::lasting;
    bool silent_ = false;
    bool silenceConfirmed_ = false;
    bool gainShown_ = false;  // the level line says the gain (a loudness is asked for)
    // Alive while the session is: a posted task runs only while it is.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);

    struct Meter {
        base::Worker thread;
        std::shared_ptr<std::atomic<bool>> ended;
    };
    base::Worker decoder_;
    std::vector<Meter> meters_;
    base::Worker saver_;
    base::Worker ringer_;
    bool ringing_ = false;
};

}  // namespace ringtone_maker
