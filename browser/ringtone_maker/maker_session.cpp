#include "browser/ringtone_maker/maker_session.h"

#include "base/file_name.h"
#include "base/utf8_literal.h"

#include <cmath>
#include <cstdio>

namespace ringtone_maker {

namespace {

using base::utf8;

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
        const maker::ModuleCalls* calls = loaded ? *loaded : nullptr;
        std::shared_ptr<maker::Song> decoded;
        std::string failure = loaded.message();
        if (calls != nullptr) {
            auto result = calls->decodeSong(path_, {}, reported, stop);
            if (stop.stop_requested()) return;
            if (result)
                decoded = std::make_shared<maker::Song>(std::move(result.value()));
            else
                failure = result.message();
        }
        post([this, decoded, calls, failure] { onDecoded(decoded, calls, failure); });
    });
    if (!started) onDecoded(nullptr, nullptr, utf8(u8"无法启动读取歌曲的线程"));
}

void MakerSession::onDecoded(std::shared_ptr<maker::Song> song, const maker::ModuleCalls* calls,
                             const std::string& failure) {
    view_.showProgress(1.0);
    if (!song) {
        status(failure, Note::failure);
        note_ = Note::lasting;  // nothing else can be done: it stays
        return;
    }
    calls_ = calls;
    song_ = song;
    view_.showSong(song_, *calls_, calls_->suggestSelection(*song_));
    std::string hint = utf8(u8"已选出最响亮的一段，可以拖动两端或用键盘调整，Ctrl+滚轮缩放波形。");
    if (song_->beats.empty())
        hint += utf8(u8"这首歌没有稳定的节拍，拖动时不对齐节拍。");
    else
        hint += utf8(u8"节拍 ") + fixed(song_->tempo, 0) +
                utf8(u8" BPM：两端在节拍上，拖动时对齐节拍（按住 Alt 自由拖动）。");
    status(hint, Note::hint);
}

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

void MakerSession::measure(maker::Selection selection, maker::ClipSettings settings) {
    if (!song_) return;
    const unsigned generation = ++generation_;
    silent_ = false;
    silenceConfirmed_ = false;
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
                const bool ok = clip.ok();
                const maker::Level before = ok ? clip->before : maker::Level{};
                const double gain = ok ? clip->gain() : 0;
                const std::string failure = ok ? std::string() : clip.message();
                post([this, generation, before, gain, failure] {
                    onMeasured(generation, before, gain, failure);
                });
            }
            ended->store(true);
            // The session may be gone when the post runs; it drops it then.
        });
    if (!started) {
        meters_.pop_back();
        view_.showLevel(utf8(u8"无法测量响度"));
    }
}

void MakerSession::onMeasured(unsigned generation, maker::Level before, double gain,
                              const std::string& failure) {
    reapMeters();
    if (generation != generation_) return;
    if (!failure.empty()) return view_.showLevel(failure);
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
        silenceConfirmed_ = true;
        return status(
            utf8(u8"选区没有声音，保存的铃声会是无声的。仍要保存，请再按一次“保存铃声”。"),
            Note::failure);
    }
    std::error_code error;
    std::filesystem::create_directories(folder_, error);
    if (error)
        return status(utf8(u8"无法建立保存铃声的文件夹：") + folder_.string(), Note::failure);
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
            std::filesystem::path file;
            std::string failure;
            auto clip = calls->makeClip(*song, selection, settings, stop);
            if (!clip) {
                failure = clip.message();
            } else {
                auto saved = calls->saveRingtone(clip.value(), format, tag, target,
                                                 maker::TakenName::number, stop);
                if (saved)
                    file = saved->file;
                else
                    failure = saved.message();
            }
            if (stop.stop_requested()) return;
            post([this, file, failure] { onSaved(file, failure); });
        });
    if (!started) onSaved({}, utf8(u8"无法启动保存铃声的线程"));
}

void MakerSession::ring(maker::Selection selection, maker::ClipSettings settings) {
    if (!song_ || ringing_) return;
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
        ringing_ = false;
        status(utf8(u8"无法启动试听的线程"), Note::failure);
    }
}

std::optional<int64_t> MakerSession::smoothLoopEnd(maker::Selection selection) const {
    if (!song_) return std::nullopt;
    return calls_->smoothLoopEnd(*song_, selection);
}

void MakerSession::onSaved(const std::filesystem::path& file, const std::string& failure) {
    saving_ = false;
    view_.showSaving(false);
    if (!failure.empty()) return status(failure, Note::failure);
    saved_ = file;
    status(utf8(u8"已保存：") + file.string(), Note::lasting);
    view_.showSaved(file);
}

}  // namespace ringtone_maker
