/*
 * Runs the making of a ringtone from one song: it decodes the song, then measures, saves and rings
 * the selections the view passes in. The slow work is done on threads of its own, which share the
 * song and the module's calls and hand their results back through the view's queue, where the
 * session's state is changed. Of several measurements the newest counts, while saving and ringing
 * admit one run at a time. A song must be decoded before these do anything.
 */
#include "browser/ringtone_maker/maker_session.h"

#include "base/file_name.h"
#include "base/utf8_literal.h"

#include <cmath>
#include <cstdio>

namespace ringtone_maker {

namespace {

using base::utf8;

// Rounds to the given decimals: fixed(-9.26, 1) gives "-9.3". Longer text is cut to fit the
// buffer.
std::string fixed(double value, int decimals) {
    char text[48];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

}  // namespace

std::string ringtoneFileName(const std::string& name, const char* extension) {
    std::string safe = base::safeFileName(name);
    // Not hidden, not empty.
    safe.erase(0, safe.find_first_not_of('.'));
    // A name of dots alone ends here too: the search finds nothing, and erasing up to npos empties
    // the string.
    if (safe.empty()) safe = "ringtone";
    return safe + extension;
}

MakerSession::MakerSession(MakerView& view, CallsLoader load, std::filesystem::path song,
                           std::string name, std::filesystem::path folder)
    : view_(view),
      load_(std::move(load)),
      path_(std::move(song)),
      name_(std::move(name)),
      folder_(std::move(folder)) {}

// The threads use this session, so all must be joined before its members go. Every stop is
// requested before the first join, so that they wind down side by side and the waits do not add
// up.
MakerSession::~MakerSession() {
    for (Meter& meter : meters_) meter.thread.requestStop();
    decoder_.requestStop();
    saver_.requestStop();
    ringer_.requestStop();
    ringer_.join();
    for (Meter& meter : meters_) meter.thread.join();
    decoder_.join();
    saver_.join();
}

void MakerSession::post(std::function<void()> task) {
    // The queued call holds alive_ weakly: once the session is gone, the task, which would use it,
    // is dropped. Nothing locks the check and the task together, so the queue has to run on the
    // thread that destroys the session.
    view_.post([alive = std::weak_ptr<int>(alive_), task = std::move(task)] {
        if (!alive.expired()) task();
    });
}

void MakerSession::start() {
    const bool started = decoder_.start("quorvel-decode", [this](std::stop_token stop) {
        const auto reported = [this](double part) {
            post([this, part] { view_.showProgress(part); });
        };
        // The maker's module is loaded here, off the UI thread, on the first song.
        const LoadedCalls loaded = load_();
        if (!loaded) {
            const maker::Result<Decoded> failed = maker::fail(loaded.message());
            return post([this, failed] { onDecoded(failed); });
        }
        const maker::ModuleCalls* calls = *loaded;
        auto song = calls->decodeSong(path_, {}, reported, stop);
        // The destructor asked for the stop, so nobody waits for the result.
        if (stop.stop_requested()) return;
        const maker::Result<Decoded> decoded =
            song ? maker::Result<Decoded>(
                       Decoded{std::make_shared<maker::Song>(std::move(song).value()), calls})
                 : maker::Result<Decoded>(song.error());
        post([this, decoded] { onDecoded(decoded); });
    });
    // Said through the view's queue too: a window starts its session before
    // its controls are made.
    if (!started) post([this] { onDecoded(maker::fail(u8"无法启动读取歌曲的线程")); });
}

void MakerSession::onDecoded(const maker::Result<Decoded>& decoded) {
    // On a failure too, so that the progress does not stand still partway.
    view_.showProgress(1.0);
    if (!decoded) {
        status(decoded.message(), Note::failure);
        note_ = Note::lasting;  // nothing else can be done: it stays
        return;
    }
    // Set together, and before the view hears of the song: the other methods test song_ alone and
    // then use calls_.
    calls_ = decoded->calls;
    song_ = decoded->song;
    view_.showSong(song_, *calls_, calls_->suggestSelection(*song_));
    std::string hint = utf8(u8"已选出最响亮的一段，可以拖动两端或用键盘调整，Ctrl+滚轮缩放波形。");
    if (song_->beats.empty())
        hint += utf8(u8"这首歌没有稳定的节拍，拖动时不对齐节拍。");
    else
        hint += utf8(u8"节拍 ") + fixed(song_->tempo, 0) +
                utf8(u8" BPM：两端在节拍上，拖动时对齐节拍（按住 Alt 自由拖动）。");
    status(hint, Note::hint);
}

// A selection of 30 seconds reads 30.000. Before a song is decoded there are no calls to ask, and
// the length stands without the warning.
std::string MakerSession::lengthText(maker::Selection selection, maker::Format format) const {
    std::string text =
        utf8(u8"长度 ") + fixed(double(selection.frames()) / maker::kSampleRate, 3) + utf8(u8" 秒");
    // An iPhone takes at most 40 s: say so before the user saves.
    if (calls_ && !calls_->checkLength(format, selection.frames()))
        text += utf8(u8"（iPhone 铃声最长 40 秒）");
    return text;
}

void MakerSession::status(const std::string& text, Note note) {
    note_ = note;
    view_.showStatus(text, note);
}

// Clears a hint or a failure once the user goes on. The empty text is itself lasting, so further
// actions leave the view alone.
void MakerSession::userActed() {
    if (note_ != Note::lasting && !saving_) status(std::string(), Note::lasting);
}

void MakerSession::fail(const std::string& text) { status(text, Note::failure); }

void MakerSession::reapMeters() {
    std::erase_if(meters_, [](Meter& meter) {
        if (!meter.ended->load()) return false;
        meter.thread.join();  // it has returned: the join does not wait
        return true;
    });
}

// Called again for a new selection or new settings. Older measurements are told to stop but not
// waited for, so several entries can be in meters_ for a while.
void MakerSession::measure(maker::Selection selection, maker::ClipSettings settings) {
    if (!song_) return;
    const unsigned generation = ++generation_;
    silent_ = false;
    silenceConfirmed_ = false;
    // Read before the next line fills the loudness in: the gain is shown only if the caller asked
    // for one.
    gainShown_ = settings.loudness.has_value();
    settings.loudness = -14.0;  // the level is shown either way
    for (Meter& meter : meters_) meter.thread.requestStop();
    reapMeters();
    auto ended = std::make_shared<std::atomic<bool>>(false);
    Meter& meter = meters_.emplace_back(Meter{{}, ended});
    const bool started =
        meter.thread.start("quorvel-measure", [this, calls = calls_, song = song_, selection,
                                               settings, generation, ended](std::stop_token stop) {
            auto clip = calls->makeClip(*song, selection, settings, stop);
            if (!stop.stop_requested()) {
                const maker::Result<Measured> measured =
                    clip ? maker::Result<Measured>(Measured{clip->before, clip->gain()})
                         : maker::Result<Measured>(clip.error());
                post([this, generation, measured] { onMeasured(generation, measured); });
            }
            // Last of all, and after a stop as well: from here reapMeters may join the thread and
            // drop its entry. The flag is shared, so the thread need not touch meters_.
            ended->store(true);
            // The session may be gone when the post runs; it drops it then.
        });
    if (!started) {
        // The thread never ran, so nothing would set its flag and the entry would stay.
        meters_.pop_back();
        view_.showLevel(utf8(u8"无法测量响度"));
    }
}

void MakerSession::onMeasured(unsigned generation, const maker::Result<Measured>& measured) {
    reapMeters();
    // A stop can come too late to hold a result back: with generation 5 asked for, an answer from
    // 4 is dropped here.
    if (generation != generation_) return;
    if (!measured) return view_.showLevel(measured.message());
    const maker::Level before = measured->before;
    const double gain = measured->gain;
    // Silence has no finite loudness, so there is no figure to show; save() asks for a second
    // click because of silent_.
    if (!std::isfinite(before.loudness)) {
        silent_ = true;
        return view_.showLevel(utf8(u8"选区没有声音"));
    }
    std::string text = utf8(u8"响度 ") + fixed(before.loudness, 1) + utf8(u8" LUFS，峰值 ") +
                       fixed(before.truePeak, 1) + " dBTP";
    if (gainShown_) text += utf8(u8"，调整 ") + fixed(gain, 1) + " dB";
    view_.showLevel(text);
}

void MakerSession::save(maker::Selection selection, const maker::ClipSettings& settings,
                        maker::Format format) {
    if (!song_ || saving_) return;
    if (maker::Status fits = calls_->checkLength(format, selection.frames()); !fits)
        return status(fits.message(), Note::failure);
    // A silent ringtone is no ringtone: the first click says so.
    if (silent_ && !silenceConfirmed_) {
        // Holds until the next measure() clears it, so a changed selection has to be confirmed
        // anew.
        silenceConfirmed_ = true;
        return status(
            utf8(u8"选区没有声音，保存的铃声会是无声的。仍要保存，请再按一次“保存铃声”。"),
            Note::failure);
    }
    std::error_code error;
    std::filesystem::create_directories(folder_, error);
    if (error)
        return status(utf8(u8"无法建立保存铃声的文件夹：") + folder_.string(), Note::failure);
    // From here on onSaved must run to clear saving_ and the view's saving state; the checks above
    // return before there is anything to undo.
    saving_ = true;
    view_.showSaving(true);
    status(utf8(u8"正在保存铃声…"), Note::lasting);
    const std::filesystem::path target =
        folder_ / ringtoneFileName(name_, calls_->extensionOf(format));
    // The last saver handed its result over before saving_ fell: it has
    // nothing left but to return.
    saver_.join();
    const bool started = saver_.start(
        "quorvel-save", [this, calls = calls_, song = song_, selection, format, target, settings,
                         tag = song_->title.empty() ? name_ : song_->title](std::stop_token stop) {
            auto clip = calls->makeClip(*song, selection, settings, stop);
            maker::Result<std::filesystem::path> file = clip.error();
            if (clip) {
                auto saved = calls->saveRingtone(clip.value(), format, tag, target,
                                                 maker::TakenName::number, stop);
                // The path reported is the file's own, which can differ from target when that name
                // was taken.
                file = saved ? maker::Result<std::filesystem::path>(saved->file)
                             : maker::Result<std::filesystem::path>(saved.error());
            }
            if (stop.stop_requested()) return;
            post([this, file] { onSaved(file); });
        });
    // Called directly, as no thread is there to post it.
    if (!started) onSaved(maker::fail(u8"无法启动保存铃声的线程"));
}

void MakerSession::ring(maker::Selection selection, maker::ClipSettings settings) {
    if (!song_ || ringing_) return;
    // Falls when the samples are ready or the run has failed, not when the playback ends.
    ringing_ = true;
    // The last ringer handed its samples over before ringing_ fell: it has
    // nothing left but to return.
    ringer_.join();
    const bool started = ringer_.start("quorvel-ring", [this, calls = calls_, song = song_,
                                                        selection, settings](std::stop_token stop) {
        auto clip = calls->makeClip(*song, selection, settings, stop);
        if (stop.stop_requested()) return;
        std::shared_ptr<const std::vector<int16_t>> samples;
        std::string failure;
        int64_t frames = 0;
        if (clip) {
            // Shared, so that the task can be copied on its way through the queue without copying
            // the samples.
            samples = std::make_shared<const std::vector<int16_t>>(
                calls->ringSamples(clip.value(), maker::kRingTimes, maker::kRingGapFrames));
            frames = clip->frames();
        } else {
            failure = clip.message();
        }
        post([this, samples, frames, failure] {
            ringing_ = false;
            if (!samples) return status(failure, Note::failure);
            view_.playRing(samples, frames, maker::kRingGapFrames, maker::kRingTimes);
        });
    });
    if (!started) {
        // No task will come to clear it, and later rings would be turned away.
        ringing_ = false;
        status(utf8(u8"无法启动试听的线程"), Note::failure);
    }
}

std::optional<int64_t> MakerSession::smoothLoopEnd(maker::Selection selection) const {
    if (!song_) return std::nullopt;
    return calls_->smoothLoopEnd(*song_, selection);
}

void MakerSession::onSaved(const maker::Result<std::filesystem::path>& saved) {
    // Cleared first, so that a view which saves again at once is not refused.
    saving_ = false;
    view_.showSaving(false);
    if (!saved) return status(saved.message(), Note::failure);
    const std::filesystem::path& file = *saved;
    saved_ = file;
    status(utf8(u8"已保存：") + file.string(), Note::lasting);
    view_.showSaved(file);
}

}  // namespace ringtone_maker
