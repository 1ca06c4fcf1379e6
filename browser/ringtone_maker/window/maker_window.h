// 制作手机铃声: the window that turns a song into a phone ringtone over the
// maker's core. The song is decoded on a worker with a progress bar; the
// waveform shows it with the suggested selection, which the user moves by
// mouse, keyboard or the two time fields; the selection plays through
// QAudioSink; fades, loudness and the format are chosen below it, and the
// ringtone is saved into 手机铃声/ of the download folder on a worker.
#pragma once

#include "browser/ringtone_maker/maker_session.h"
#include "browser/ringtone_maker/window/waveform_view.h"
#include "exui/controls.h"
#include "exui/skin_window.h"
#include "exui/ui_handover.h"
#include "maker/module.h"
#include "platform/text.h"

#include <QAudioSink>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QProgressBar>
#include <QTimer>

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace shell {

class MakerWindow : public exui::SkinWindow, private ringtone_maker::MakerView {
    Q_OBJECT
public:
    // Decodes `song`; ringtones go into `folder` (made when the first is
    // saved). `name` (UTF-8, a file's own bytes) names the ringtone's file
    // and is its title tag when the song has no title of its own.
    MakerWindow(std::filesystem::path song, std::string name, std::filesystem::path folder);
    // The same for a catalogue song's name (a GBK text).
    MakerWindow(std::filesystem::path song, const platform::Text& title,
                std::filesystem::path folder);
    ~MakerWindow() override;

    [[nodiscard]] bool loaded() const;
    [[nodiscard]] bool busy() const;
    // The last file saved, or empty.
    [[nodiscard]] const std::filesystem::path& savedFile() const;
    // The line under the controls, whole: progress, a failure, or what was saved.
    [[nodiscard]] QString statusText() const;
    [[nodiscard]] bool playing() const;

    void play();
    // Plays the selection as a phone rings it, from the samples that will
    // be saved (rendered on the session's worker first).
    void ring();
    // Moves the end to the beat that joins the repeat most smoothly.
    void alignLoop();
    [[nodiscard]] bool ringPlaying() const { return ringPlaying_; }
    void stopPlaying();
    void save();

    // Opens the folder of a saved ringtone (the file manager); tests replace it.
    std::function<void(const std::filesystem::path& folder)> showFolder;

    QProgressBar* progress;     // 进度条
    WaveformView* waveform;     // 波形
    exui::TextBox* startField;  // 编辑框_开始
    exui::TextBox* endField;    // 编辑框_结束
    exui::Label* lengthLabel;   // 标签_长度
    exui::Button* playButton;   // 按钮_试听
    QDoubleSpinBox* fadeIn;     // 编辑框_淡入
    QDoubleSpinBox* fadeOut;    // 编辑框_淡出
    QCheckBox* loudness;        // 选择框_响度
    exui::Label* levelLabel;    // 标签_响度
    QComboBox* format;          // 组合框_格式
    exui::Button* saveButton;   // 按钮_保存
    exui::Label* status;        // 标签_状态
    exui::Button* showButton;   // 按钮_打开文件夹
    exui::Button* sendButton;   // 按钮_发送到手机
    exui::Button* ringButton;   // 按钮_循环试听
    exui::Button* alignButton;  // 按钮_对齐循环
    exui::Label* seamLabel;     // 标签_接缝
    // The buttons that act on a saved ringtone follow 按钮_打开文件夹 in this
    // row, from x = kSavedActionsX on.
    static constexpr int kSavedActionsX = 565;

private:
    // The view of the session.
    void post(std::function<void()> task) override;
    void showProgress(double part) override;
    void showSong(std::shared_ptr<const maker::Song> song, const maker::ModuleCalls& calls,
                  maker::Selection suggestion) override;
    void showLevel(const std::string& text) override;
    void showStatus(const std::string& text, ringtone_maker::Note note) override;
    void showSaving(bool saving) override;
    void showSaved(const std::filesystem::path& file) override;
    void playRing(std::shared_ptr<const std::vector<int16_t>> samples, int64_t clipFrames,
                  int64_t gapFrames, int times) override;
    [[nodiscard]] bool startSink(std::unique_ptr<QIODevice> source);

    void onSelectionChanged();
    void applyField(exui::TextBox* field);
    void measureLater();
    // Offers 对齐循环's end for the selection, in 标签_接缝.
    void offerLoopEnd();
    void onPlayTimer();
    [[nodiscard]] maker::ClipSettings clipSettings() const;
    [[nodiscard]] maker::Format chosenFormat() const;

    std::filesystem::path path_;
    std::string name_;  // UTF-8
    std::filesystem::path folder_;
    // The song as the session decoded it: the waveform and the player read it.
    std::shared_ptr<const maker::Song> song_;
    QTimer* measureTimer_;
    QTimer* playTimer_;
    std::unique_ptr<QAudioSink> sink_;
    std::unique_ptr<QIODevice> source_;
    int64_t playFrom_ = 0;
    int64_t playheadStart_ = -1;  // where a click put the playhead
    // The ringing loop that plays: where its clip starts in the song, its
    // length, the pause between and how often.
    struct Ring {
        int64_t start = 0, clipFrames = 1, gapFrames = 0;
        int times = 0;
    } ring_;
    bool ringPlaying_ = false;
    std::optional<int64_t> loopEnd_;  // the end 对齐循环 offers
    // What the session's workers hand to the UI thread; made on the UI thread
    // before the session, and a child of the window.
    exui::UiHandover* handover_ = exui::UiHandover::of(this);
    // Declared last: destroyed first, its workers stopped and joined while
    // the widgets they report to are still here.
    std::unique_ptr<ringtone_maker::MakerSession> session_;
};

// Opens a maker window for the song file with its name (UTF-8), centred over
// the window it was opened from (when given); it saves into 手机铃声/ of the
// download folder and deletes itself when closed.
void openMakerWindow(const std::filesystem::path& song, const std::string& name,
                     QWidget* over = nullptr);

// Opens a maker window for the song file once it is there: now when it is,
// else when Download has stored it (watched in its folder, given up after an
// hour without it).
void openMakerWindowWhenFetched(const std::filesystem::path& song, const std::string& name,
                                QWidget* over = nullptr);

// Moves `window` so that it is centred over the window of `over`, on its screen.
void centreOver(QWidget& window, const QWidget& over);

// "手机铃声"
[[nodiscard]] const platform::Text& ringtoneFolderName();

}  // namespace shell
