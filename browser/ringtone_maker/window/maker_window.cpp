/*
 * Runs the ringtone window: builds the controls, passes the user's choices to a MakerSession and
 * shows what the session reports back. Results from the session's workers enter through post and
 * run on the UI thread; showSong is the turning point, as it stores song_, which most actions test
 * first, and enables the controls. A changed selection then refreshes the time fields, the length,
 * the loop offer and, after a short delay, the measured level. Plain listening and the ringing
 * loop share one sink, source and timer, so stopPlaying has to run before startSink. The free
 * functions at the end open such a window at once or when a song file appears.
 */
#include "browser/ringtone_maker/window/maker_window.h"

#include "browser/ringtone_maker/window/song_files.h"
#include "browser/sending/send_window.h"
#include "browser/shared/desktop.h"
#include "browser/shared/modules.h"
#include "exui/placement.h"
#include "exui/qtext.h"
#include "exui/ui_handover.h"
#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/places.h"

#include <QApplication>
#include <QAudioFormat>
#include <QFile>
#include <QFileSystemWatcher>
#include <QMediaDevices>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <system_error>

namespace shell {

namespace {

using namespace platform::literals;

// The selection's samples as the sound device reads them.
class SampleSource : public QIODevice {
public:
    // Plays the frames from `from` up to but not including `to`, both counted from the start of
    // the song. They are the song's own samples, without the fades and loudness chosen in the
    // window.
    SampleSource(std::shared_ptr<const maker::Song> song, int64_t from, int64_t to)
        : song_(std::move(song)), at_(from), to_(to) {}

    bool isSequential() const override { return true; }
    // A sequential device has to report its unread bytes itself, and the base class adds what it
    // has buffered. With 100 stereo frames left, this part is 100 * 2 * 2 = 400 bytes.
    qint64 bytesAvailable() const override {
        return (to_ - at_) * song_->channels * 2 + QIODevice::bytesAvailable();
    }

protected:
    qint64 readData(char* data, qint64 size) override {
        const int64_t frameBytes = song_->channels * 2;
        // Only whole frames are handed out, so that the channels never swap places. A stereo frame
        // takes 4 bytes: a request for 4098 bytes gives 1024 frames, 4096 bytes.
        const int64_t frames = std::min<int64_t>(size / frameBytes, to_ - at_);
        // At the end of the selection nothing more is read. The sink runs dry and turns idle,
        // which onPlayTimer takes as a sign to stop.
        if (frames <= 0) return 0;
        // The samples in memory begin at frame keptStart of the song, so the position is shifted
        // before it becomes an index. With keptStart 1000 and at_ 1500 in stereo, copying starts
        // at sample 500 * 2 = 1000.
        std::memcpy(data, song_->samples.data() + (at_ - song_->keptStart) * song_->channels,
                    size_t(frames * frameBytes));
        at_ += frames;
        return frames * frameBytes;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    // Shares ownership, so the samples stay in memory for as long as the source can be read.
    std::shared_ptr<const maker::Song> song_;
    int64_t at_, to_;
};

// Samples held in memory (the ringing loop) as the sound device reads them.
class BufferSource : public QIODevice {
public:
    explicit BufferSource(std::shared_ptr<const std::vector<int16_t>> samples)
        : samples_(std::move(samples)) {}

    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override {
        return qint64(samples_->size() - at_) * 2 + QIODevice::bytesAvailable();
    }

protected:
    qint64 readData(char* data, qint64 size) override {
        // Counts single samples, not frames, and rounds an odd byte request down: 4097 bytes give
        // at most 2048 samples. Once all are read the count is 0, and so is the result.
        const size_t count = std::min(size_t(size / 2), samples_->size() - at_);
        std::memcpy(data, samples_->data() + at_, count * 2);
        at_ += count;
        return qint64(count * 2);
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    std::shared_ptr<const std::vector<int16_t>> samples_;
    size_t at_ = 0;
};

exui::Label* caption(QWidget* parent, const platform::Text& name, QRect place,
                     const platform::Text& text) {
    return new exui::Label(parent, name, place, text);
}

}  // namespace

void centreOver(QWidget& window, const QWidget& over) { exui::placeWindow(window, &over); }

const platform::Text& ringtoneFolderName() { return "手机铃声"_gbk; }

// Turns the GBK title into UTF-8 and leaves the rest to the other constructor, so that name_ has
// one encoding whichever way the window is opened.
MakerWindow::MakerWindow(std::filesystem::path song, const platform::Text& title,
                         std::filesystem::path folder)
    : MakerWindow(std::move(song), platform::gbkToUtf8(title), std::move(folder)) {}

MakerWindow::MakerWindow(std::filesystem::path song, std::string name, std::filesystem::path folder)
    : path_(std::move(song)), name_(std::move(name)), folder_(std::move(folder)) {
    setObjectName(exui::qstr("制作铃声窗口"_gbk));
    setTitle("制作手机铃声"_gbk);
    setSkinCaptionString(exui::qstr("制作手机铃声 - "_gbk) + QString::fromUtf8(name_));
    setFixedSize(760, 394);
    closesOnEscape = true;
    showFolder = [](const std::filesystem::path& where) { shell::openFolder(where); };
    // A song dropped here opens a maker of its own.
    acceptSongDrops(*this, [this](const QString& lines) {
        showStatus((exui::qstr("没有打开："_gbk) + lines).toStdString(),
                   ringtone_maker::Note::failure);
    });
    // The song is read while the controls are made: what the session says
    // comes through the hand-over, once this constructor has returned.
    session_ = std::make_unique<ringtone_maker::MakerSession>(
        static_cast<ringtone_maker::MakerView&>(*this),
        [] {
            // The maker's module is loaded off the UI thread, on the first song.
            return ringtone_maker::LoadedCalls(makerModule());
        },
        path_, name_, folder_);
    session_->start();

    progress = new QProgressBar(this);
    exui::place(progress, "进度条"_gbk, {10, 34, 740, 18});
    // Thousandths of the song, matching the factor in showProgress; the two have to change
    // together.
    progress->setRange(0, 1000);
    progress->setTextVisible(false);
    progress->setAccessibleName(exui::qstr("读取歌曲进度"_gbk));
    waveform = new WaveformView(this);
    exui::place(waveform, "波形"_gbk, {10, 56, 740, 164});

    caption(this, "标签_开始"_gbk, {10, 230, 40, 24}, "开始"_gbk);
    startField = new exui::TextBox(this, "编辑框_开始"_gbk, {50, 230, 100, 24});
    caption(this, "标签_结束"_gbk, {165, 230, 40, 24}, "结束"_gbk);
    endField = new exui::TextBox(this, "编辑框_结束"_gbk, {205, 230, 100, 24});
    startField->setAccessibleName(QStringLiteral("开始时间"));
    endField->setAccessibleName(QStringLiteral("结束时间"));
    lengthLabel = new exui::Label(this, "标签_长度"_gbk, {320, 230, 320, 24}, ""_gbk);
    playButton = new exui::Button(this, "按钮_试听"_gbk, {650, 230, 100, 24}, "试听选区"_gbk);

    caption(this, "标签_淡入"_gbk, {10, 262, 40, 24}, "淡入"_gbk);
    fadeIn = new QDoubleSpinBox(this);
    exui::place(fadeIn, "编辑框_淡入"_gbk, {50, 262, 80, 24});
    caption(this, "标签_淡出"_gbk, {145, 262, 40, 24}, "淡出"_gbk);
    fadeOut = new QDoubleSpinBox(this);
    exui::place(fadeOut, "编辑框_淡出"_gbk, {185, 262, 80, 24});
    // Both fades run from 0 to 10 seconds in steps of half a second. Their starting values are set
    // before the signals are connected below, so setting them starts no measurement.
    for (QDoubleSpinBox* box : {fadeIn, fadeOut}) {
        box->setRange(0, 10);
        box->setDecimals(1);
        box->setSingleStep(0.5);
        box->setSuffix(QStringLiteral(" 秒"));
    }
    fadeIn->setValue(0.5);
    fadeOut->setValue(1.5);
    fadeIn->setAccessibleName(QStringLiteral("淡入秒数"));
    fadeOut->setAccessibleName(QStringLiteral("淡出秒数"));
    loudness = new QCheckBox(exui::qstr("响度统一到 -14 LUFS"_gbk), this);
    exui::place(loudness, "选择框_响度"_gbk, {285, 262, 175, 24});
    loudness->setChecked(true);
    levelLabel = new exui::Label(this, "标签_响度"_gbk, {460, 262, 290, 24}, ""_gbk);

    caption(this, "标签_格式"_gbk, {10, 294, 40, 24}, "格式"_gbk);
    format = new QComboBox(this);
    exui::place(format, "组合框_格式"_gbk, {50, 294, 215, 24});
    // Each entry carries its format as item data, which chosenFormat reads back. The entries can
    // therefore be reordered or renamed without touching the saving code.
    format->addItem(exui::qstr("iPhone 铃声 (.m4r)"_gbk), int(maker::Format::m4r));
    format->addItem(exui::qstr("安卓铃声 (.ogg)"_gbk), int(maker::Format::ogg));
    format->addItem(exui::qstr("安卓铃声 (.mp3)"_gbk), int(maker::Format::mp3));
    format->addItem(exui::qstr("WAV 音频 (.wav)"_gbk), int(maker::Format::wav));
    format->setAccessibleName(QStringLiteral("格式"));
    saveButton = new exui::Button(this, "按钮_保存"_gbk, {285, 294, 110, 24}, "保存铃声"_gbk);
    showButton =
        new exui::Button(this, "按钮_打开文件夹"_gbk, {405, 294, 150, 24}, "在文件夹中显示"_gbk);
    // Stays hidden until showSaved, since there is no folder to show before a ringtone has been
    // saved.
    showButton->hide();
    sendButton = new exui::Button(this, "按钮_发送到手机"_gbk, {kSavedActionsX, 294, 120, 24},
                                  "发送到手机…"_gbk);
    sendButton->hide();
    ringButton =
        new exui::Button(this, "按钮_循环试听"_gbk, {10, 326, 120, 24}, "试听铃声循环"_gbk);
    alignButton = new exui::Button(this, "按钮_对齐循环"_gbk, {140, 326, 100, 24}, "对齐循环"_gbk);
    ringButton->setAccessibleName(QStringLiteral("试听铃声循环：像手机响铃一样放三遍"));
    alignButton->setAccessibleName(QStringLiteral("对齐循环：把结尾移到接缝最顺的节拍"));
    seamLabel = new exui::Label(this, "标签_接缝"_gbk, {250, 326, 500, 24}, ""_gbk);
    status = new exui::Label(this, "标签_状态"_gbk, {10, 360, 740, 24}, "正在读取歌曲…"_gbk);

    // Nothing here can work without a song. showSong enables the same list of controls, so a
    // control added to one list belongs in the other too.
    for (QWidget* control : std::initializer_list<QWidget*>{
             waveform, startField, endField, playButton, fadeIn, fadeOut, loudness, format,
             saveButton, ringButton, alignButton})
        control->setEnabled(false);
    // Each call places its second widget right after its first, so the pairs have to be listed
    // from front to back.
    setTabOrder(waveform, startField);
    setTabOrder(startField, endField);
    setTabOrder(endField, playButton);
    setTabOrder(playButton, fadeIn);
    setTabOrder(fadeIn, fadeOut);
    setTabOrder(fadeOut, loudness);
    setTabOrder(loudness, format);
    setTabOrder(format, saveButton);
    setTabOrder(saveButton, showButton);
    setTabOrder(showButton, ringButton);
    setTabOrder(ringButton, alignButton);

    // Starting a running single-shot timer begins its wait again. A drag that changes the
    // selection many times thus causes one measurement, 250 ms after the last change.
    measureTimer_ = new QTimer(this);
    measureTimer_->setSingleShot(true);
    measureTimer_->setInterval(250);
    connect(measureTimer_, &QTimer::timeout, this, &MakerWindow::measureLater);
    playTimer_ = new QTimer(this);
    playTimer_->setInterval(30);
    connect(playTimer_, &QTimer::timeout, this, &MakerWindow::onPlayTimer);

    waveform->onSelectionChanged = [this] { onSelectionChanged(); };
    // Kept apart from onSelectionChanged, which also runs for the suggested selection and after a
    // mistyped time. If that cleared the status line, the message about the mistyped time would
    // vanish at once.
    waveform->onHandleMoved = [this] { session_->userActed(); };
    waveform->onPlayToggled = [this] { playing() ? stopPlaying() : play(); };
    // A new playhead is remembered even in silence, for the next play. During playback play()
    // starts again from there, and a ringing loop gives way to plain listening.
    waveform->onPlayheadSet = [this](int64_t frame) {
        playheadStart_ = frame;
        if (playing()) play();
    };
    connect(startField, &QLineEdit::editingFinished, this, [this] { applyField(startField); });
    connect(endField, &QLineEdit::editingFinished, this, [this] { applyField(endField); });
    // playing() is true for the ringing loop as well, so this button stops either kind of
    // playback.
    connect(playButton, &QPushButton::clicked, this,
            [this] { playing() ? stopPlaying() : play(); });
    connect(saveButton, &QPushButton::clicked, this, &MakerWindow::save);
    connect(sendButton, &QPushButton::clicked, this, [this] {
        if (!savedFile().empty()) openSendWindow(savedFile(), this);
    });
    // Tests ringPlaying_ rather than playing(): during plain listening the button asks for the
    // ringing loop instead of merely stopping.
    connect(ringButton, &QPushButton::clicked, this,
            [this] { ringPlaying_ ? stopPlaying() : ring(); });
    connect(alignButton, &QPushButton::clicked, this, &MakerWindow::alignLoop);
    connect(showButton, &QPushButton::clicked, this, [this] {
        if (!savedFile().empty() && showFolder) showFolder(savedFile().parent_path());
    });
    // Fades and loudness alter neither the length text nor the loop offer, so only the level is
    // measured again.
    const auto changed = [this] {
        session_->userActed();
        measureTimer_->start();
    };
    connect(fadeIn, &QDoubleSpinBox::valueChanged, this, changed);
    connect(fadeOut, &QDoubleSpinBox::valueChanged, this, changed);
    connect(loudness, &QCheckBox::toggled, this, changed);
    // The format goes into the length text and, through clipSettings, into the peak headroom, so
    // the whole selection display is refreshed and the level measured anew.
    connect(format, &QComboBox::currentIndexChanged, this, [this] {
        if (!song_) return;
        session_->userActed();
        onSelectionChanged();
    });
}

// Playback ends first because stopPlaying still writes to the buttons and the waveform, which are
// deleted only later, by the base class.
MakerWindow::~MakerWindow() {
    stopPlaying();
    session_.reset();  // stops its workers and waits for them, while the widgets are here
}

bool MakerWindow::loaded() const { return session_->loaded(); }
bool MakerWindow::busy() const { return session_->busy(); }
const std::filesystem::path& MakerWindow::savedFile() const { return session_->savedFile(); }

// Called from worker threads, so it touches nothing but the hand-over; the task itself runs later
// on the UI thread.
void MakerWindow::post(std::function<void()> task) { handover_->post(std::move(task)); }

// A part of 0.5 sets the bar to 500. The bar disappears once the whole song is decoded.
void MakerWindow::showProgress(double part) {
    progress->setValue(int(part * 1000));
    if (part >= 1.0) progress->hide();
}

void MakerWindow::showSong(std::shared_ptr<const maker::Song> song, const maker::ModuleCalls& calls,
                           maker::Selection suggestion) {
    // Set before anything else, because the other methods take a non-null song_ to mean that the
    // window is ready.
    song_ = std::move(song);
    waveform->setSong(song_, calls);
    waveform->setSelection(suggestion);
    for (QWidget* control : std::initializer_list<QWidget*>{
             waveform, startField, endField, playButton, fadeIn, fadeOut, loudness, format,
             saveButton, ringButton, alignButton})
        control->setEnabled(true);
    onSelectionChanged();
    // Comes after the controls are enabled, as a disabled widget does not take the keyboard focus.
    waveform->setFocus(Qt::OtherFocusReason);
}

void MakerWindow::showLevel(const std::string& text) {
    levelLabel->setCaptionString(QString::fromUtf8(text));
}

void MakerWindow::showStatus(const std::string& text, ringtone_maker::Note note) {
    status->setCaptionString(QString::fromUtf8(text));
    status->setStyleSheet(note == ringtone_maker::Note::failure ? QStringLiteral("color: #c0392b;")
                                                                : QString());
}

// Playback stops when a save begins, and the save button stays disabled until the session reports
// the end.
void MakerWindow::showSaving(bool saving) {
    saveButton->setEnabled(!saving);
    if (saving) stopPlaying();
}

// The file itself is not needed here: both buttons ask savedFile() when clicked and so act on the
// latest ringtone.
void MakerWindow::showSaved(const std::filesystem::path&) {
    showButton->show();
    sendButton->show();
}

QString MakerWindow::statusText() const { return status->captionString(); }

// The sink exists exactly while something plays. One that has run dry still counts until the next
// timer tick removes it.
bool MakerWindow::playing() const { return sink_ != nullptr; }

// Brings everything derived from the selection up to date. Writing the fields with setText does
// not emit editingFinished, so this never leads back into applyField.
void MakerWindow::onSelectionChanged() {
    const maker::Selection s = waveform->selection();
    startField->setText(timeText(s.start));
    endField->setText(timeText(s.end));
    lengthLabel->setCaptionString(QString::fromUtf8(session_->lengthText(s, chosenFormat())));
    offerLoopEnd();
    measureTimer_->start();
}

void MakerWindow::offerLoopEnd() {
    const maker::Selection s = waveform->selection();
    loopEnd_ = session_->smoothLoopEnd(s);
    // Offers the button only when it would move something. With the end at frame 400000 and the
    // beat at 399000 it is enabled; with both at 400000, or without a beat, it is not.
    alignButton->setEnabled(loopEnd_ && *loopEnd_ != s.end);
    if (!loopEnd_)
        seamLabel->setCaption("这首歌没有稳定的节拍，无法对齐循环"_gbk);
    else if (*loopEnd_ == s.end)
        seamLabel->setCaption("结尾在接缝最顺的节拍上"_gbk);
    else
        seamLabel->setCaptionString(QStringLiteral("接缝最顺的结尾是 ") + timeText(*loopEnd_) +
                                    QStringLiteral("，按“对齐循环”移过去"));
}

void MakerWindow::applyField(exui::TextBox* field) {
    if (!song_) return;
    // Clears the old message before the text is checked; done after fail(), it would wipe the new
    // message as well.
    session_->userActed();
    const int64_t frame = framesOfTimeText(field->text());
    maker::Selection s = waveform->selection();
    // A negative frame marks text that could not be read as a time. The selection is left alone,
    // and onSelectionChanged puts its real times back into both fields.
    if (frame < 0) {
        session_->fail(reinterpret_cast<const char*>(
            u8"时间的写法是 分:秒.毫秒（例如 01:05.250）或秒数（例如 65.25）"));
        onSelectionChanged();
        return;
    }
    if (field == startField)
        s.start = frame;
    else
        s.end = frame;
    waveform->setSelection(s);
    onSelectionChanged();  // the fields show what the selection became
}

// Collects the controls' current state for measuring, ringing and saving alike, so that what is
// measured and heard uses the same settings as what is saved.
maker::ClipSettings MakerWindow::clipSettings() const {
    maker::ClipSettings settings;
    settings.fadeIn = fadeIn->value();
    settings.fadeOut = fadeOut->value();
    // Without the tick there is no loudness target; with it the default target of ClipSettings
    // stands.
    if (!loudness->isChecked()) settings.loudness.reset();
    settings.truePeakHeadroom = maker::truePeakHeadroomFor(chosenFormat());
    return settings;
}

maker::Format MakerWindow::chosenFormat() const {
    return maker::Format(format->currentData().toInt());
}

void MakerWindow::measureLater() {
    if (song_) session_->measure(waveform->selection(), clipSettings());
}

void MakerWindow::save() { session_->save(waveform->selection(), clipSettings(), chosenFormat()); }

// Starts playing `source` and returns false, after a message, when there is no output device.
// song_ has to be set, as it gives the channel count, and stopPlaying must have run, since
// replacing source_ would destroy a device that an older sink still reads.
bool MakerWindow::startSink(std::unique_ptr<QIODevice> source) {
    // Asked for at each start, so a change of the default device takes effect the next time
    // something is played.
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (device.isNull()) {
        session_->fail(reinterpret_cast<const char*>(u8"没有可以放音的设备"));
        return false;
    }
    QAudioFormat audio;
    audio.setSampleRate(maker::kSampleRate);
    audio.setChannelCount(song_->channels);
    audio.setSampleFormat(QAudioFormat::Int16);
    source_ = std::move(source);
    source_->open(QIODevice::ReadOnly);
    sink_ = std::make_unique<QAudioSink>(device, audio);
    sink_->start(source_.get());
    playTimer_->start();
    return true;
}

void MakerWindow::play() {
    if (!song_) return;
    session_->userActed();
    stopPlaying();
    const maker::Selection s = waveform->selection();
    // Starts at the clicked playhead only when it lies inside the selection, whose end is
    // excluded. For a selection from 1000 to 5000, a click at 3000 plays from 3000, while 5000 or
    // the initial -1 plays from 1000.
    playFrom_ = playheadStart_ >= s.start && playheadStart_ < s.end ? playheadStart_ : s.start;
    if (startSink(std::make_unique<SampleSource>(song_, playFrom_, s.end)))
        playButton->setCaption("停止"_gbk);
}

void MakerWindow::ring() {
    if (!song_) return;
    session_->userActed();
    stopPlaying();
    // Only requests the rendering. The sound begins later, when the session calls playRing.
    session_->ring(waveform->selection(), clipSettings());
}

void MakerWindow::playRing(std::shared_ptr<const std::vector<int16_t>> samples, int64_t clipFrames,
                           int64_t gapFrames, int times) {
    stopPlaying();
    ring_ = {waveform->selection().start, clipFrames, gapFrames, times};
    if (!startSink(std::make_unique<BufferSource>(std::move(samples)))) return;
    // Set only once the sink has started, since stopPlaying above clears it and a failed start
    // must leave the button offering the loop.
    ringPlaying_ = true;
    ringButton->setCaption("停止"_gbk);
    waveform->setSeamShown(true);
}

void MakerWindow::alignLoop() {
    if (!song_) return;
    session_->userActed();
    const maker::Selection s = waveform->selection();
    // Works on a copy, because a run of offerLoopEnd while the selection changes would replace
    // loopEnd_. The label is written last for the same reason, so that this text is the one that
    // stays.
    const std::optional<int64_t> end = loopEnd_;
    if (!end) return;
    waveform->setSelection({s.start, *end});
    seamLabel->setCaptionString(QStringLiteral("结尾已移到 ") + timeText(*end) +
                                QStringLiteral("：从这里接回开头最顺"));
}

// Ends either kind of playback and restores captions, playhead and seam; does no harm when nothing
// plays. The sink goes before the source because it reads from it.
void MakerWindow::stopPlaying() {
    if (playTimer_) playTimer_->stop();
    if (sink_) sink_->stop();
    sink_.reset();
    source_.reset();
    ringPlaying_ = false;
    if (playButton) playButton->setCaption("试听选区"_gbk);
    if (ringButton) ringButton->setCaption("试听铃声循环"_gbk);
    if (waveform) {
        waveform->setPlayhead(playheadStart_);
        waveform->setSeamShown(false);
    }
}

void MakerWindow::onPlayTimer() {
    if (!sink_) return;
    // Turns the microseconds played into frames. At 44100 frames a second, 500000 microseconds
    // would be 22050 frames.
    const int64_t played = sink_->processedUSecs() * maker::kSampleRate / 1'000'000;
    const bool idle = sink_->state() == QAudio::IdleState || sink_->state() == QAudio::StoppedState;
    if (ringPlaying_) {
        // Within a ring the playhead runs over the selection; in a pause it rests.
        const int64_t cycle = ring_.clipFrames + ring_.gapFrames;
        // Position within the current ring and its pause. With a clip of 1000 frames and a gap of
        // 200, a cycle is 1200: after 1300 frames the playhead is 100 into the clip, and after
        // 1100 it is in the pause and hidden by -1.
        const int64_t within = played % cycle;
        waveform->setPlayhead(within < ring_.clipFrames ? ring_.start + within : -1);
        // No pause follows the last ring, so one gap is taken off: three cycles of 1200 end at
        // 3600 - 200 = 3400 frames.
        if (played >= cycle * ring_.times - ring_.gapFrames || idle) stopPlaying();
        return;
    }
    const int64_t at = playFrom_ + played;
    waveform->setPlayhead(at);
    // The timer may notice the end a little late; stopPlaying then sets the playhead back to where
    // the user had put it.
    if (at >= waveform->selection().end || idle) stopPlaying();
}

void openMakerWindowWhenFetched(const std::filesystem::path& song, const std::string& name,
                                QWidget* over) {
    // Holds its own copy of the path, as it is still called after this function has returned. The
    // error code makes a file that cannot be examined count as not there instead of throwing.
    auto isFile = [song] {
        std::error_code error;
        return std::filesystem::is_regular_file(song, error);
    };
    if (isFile()) {
        openMakerWindow(song, name, over);
        return;
    }
    // The engine gives the file its name only once it is whole.
    auto* watcher = new QFileSystemWatcher(qApp);
    // Disconnecting first keeps a further change in the folder from opening a second window, since
    // deleteLater removes the watcher only later. `over` is a QPointer because that window may be
    // closed during the wait; the new one is then opened without being centred.
    auto openOnce = [watcher, isFile, song, name, over = QPointer<QWidget>(over)] {
        if (!isFile()) return;
        watcher->disconnect();
        watcher->deleteLater();
        openMakerWindow(song, name, over);
    };
    // The folder is watched, not the file, because QFileSystemWatcher cannot watch a path that
    // does not exist yet.
    if (!watcher->addPath(QFile::decodeName(QByteArray::fromStdString(song.parent_path())))) {
        delete watcher;
        return;
    }
    QObject::connect(watcher, &QFileSystemWatcher::directoryChanged, watcher, openOnce);
    // The watcher is also the timer's context, so if it is deleted earlier, because the song
    // arrived, this call never happens.
    QTimer::singleShot(std::chrono::hours(1), watcher, &QObject::deleteLater);
    openOnce();  // stored while the watch was being set up
}

void openMakerWindow(const std::filesystem::path& song, const std::string& name, QWidget* over) {
    auto* window = new MakerWindow(
        song, name, platform::downloadDir() / platform::systemName(ringtoneFolderName()));
    // Nobody keeps the pointer: the window owns itself and is deleted when closed.
    window->setAttribute(Qt::WA_DeleteOnClose);
    if (over != nullptr) centreOver(*window, *over);
    window->show();
}

}  // namespace shell
