// 我的铃声's table over a real folder: the list's order by each column
// either way over the rows' raw values, ties by path whichever way, and a
// row that moves to its place when its duration arrives.
#include "browser/ringtones/window/ringtone_table.h"

#include "audio_fixtures.h"
#include "event_wait.h"

#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

namespace fs = std::filesystem;
using ringtones::Column;

namespace {

// Sets the access and the modification time to a whole second, so that the order by date does not
// hang on how fast the files were written.
void setTime(const fs::path& path, int64_t seconds) {
    const struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
    (void)::utimensat(AT_FDCWD, path.c_str(), times, 0);
}

}  // namespace

// Each test gets a fresh folder, the rows read from it and a table over those rows. Nothing runs
// on its own here: a test calls rescan() and takeDurations() itself, and so decides when the table
// hears of a change.
class RingtoneTableTest : public QObject {
    Q_OBJECT

    std::unique_ptr<testsupport::TemporaryFolder> folder_;
    std::unique_ptr<ringtones::RingtoneFolder> rows_;
    std::unique_ptr<shell::RingtoneTable> table_;
    std::atomic<int> ready_{0};
    // The durations the probe answers, by file name.
    std::map<std::string, int64_t> durations_;

    // Gives each row as name@folder, as two of the files are called a.mp3. The table's order is
    // not the folder's, so folderRow() leads from a shown row back to the one in rows() that has
    // the path.
    QStringList names() const {
        QStringList out;
        for (int row = 0; row < table_->rowCount(); ++row)
            out << table_->index(row, 0).data().toString() + "@" +
                       QString::fromStdString(
                           fs::path(rows_->rows()[table_->folderRow(table_->index(row, 0))].path)
                               .parent_path()
                               .filename()
                               .string());
        return out;
    }
    // Repeats until each row has a probe, since the durations may come in several lots. The rows
    // that changed are passed to the table, which has to put them in their places.
    void takeDurations() {
        QVERIFY(testsupport::waitUntil(
            [&] {
                table_->rowsChanged(rows_->takeDurations());
                for (const ringtones::Row& row : rows_->rows())
                    if (!row.probe) return false;
                return true;
            },
            10000));
    }

private slots:
    // The files, their times and the durations are all set before the folder object is made,
    // because its probe looks into durations_.
    void init() {
        folder_ = std::make_unique<testsupport::TemporaryFolder>();
        const fs::path dir = folder_->path() / "down";
        const fs::path made = dir / "made";
        fs::create_directories(made);
        // name, size, time, duration
        testsupport::writeBytes(dir / "b.mp3", std::string(300, 'x'));
        // This file and made/a.mp3 have the same size, time and duration, so on those columns and
        // on name only the path can order them.
        testsupport::writeBytes(dir / "a.mp3", std::string(100, 'x'));
        testsupport::writeBytes(dir / "c.mp3", std::string(200, 'x'));
        testsupport::writeBytes(made / "a.mp3", std::string(100, 'x'));
        // Set after the writing, which would give the files the present time.
        setTime(dir / "b.mp3", 1'700'000'300);
        setTime(dir / "a.mp3", 1'700'000'100);
        setTime(dir / "c.mp3", 1'700'000'200);
        setTime(made / "a.mp3", 1'700'000'100);
        durations_ = {{"a.mp3", 5000}, {"b.mp3", 1000}, {"c.mp3", 3000}};
        rows_ = std::make_unique<ringtones::RingtoneFolder>(
            dir, [this] { ++ready_; },
            [this](const fs::path& file) {
                // Looked up by file name alone, so both files called a.mp3 answer 5000. at() reads
                // the map without adding to it.
                return maker::AudioProbe{maker::AudioKind::audio,
                                         durations_.at(file.filename().string())};
            },
            made);
        // The table comes before the first scan, which reports its rows to the table's observer.
        table_ = std::make_unique<shell::RingtoneTable>(*rows_);
        rows_->rescan(table_->observer());
    }
    // Taken down in the reverse order of making: the table refers to the rows, and the rows to
    // files in the folder.
    void cleanup() {
        table_.reset();
        rows_.reset();
        folder_.reset();
    }

    void sortsByEachColumnEitherWayTiesByPath() {
        // Sorting by duration needs them all; a row not read yet would go last.
        takeDurations();
        // The two a.mp3 keep down before made in both directions, as the path does not turn round
        // with the order. By source descending the three fetched rows go c, b, a, so there the
        // name does turn.
        const struct {
            Column column;
            Qt::SortOrder order;
            QStringList shown;
        } cases[] = {
            {Column::name,
             Qt::AscendingOrder,
             {"a.mp3@down", "a.mp3@made", "b.mp3@down", "c.mp3@down"}},
            {Column::name,
             Qt::DescendingOrder,
             {"c.mp3@down", "b.mp3@down", "a.mp3@down", "a.mp3@made"}},
            {Column::size,
             Qt::AscendingOrder,
             {"a.mp3@down", "a.mp3@made", "c.mp3@down", "b.mp3@down"}},
            {Column::date,
             Qt::DescendingOrder,
             {"b.mp3@down", "c.mp3@down", "a.mp3@down", "a.mp3@made"}},
            {Column::duration,
             Qt::AscendingOrder,
             {"b.mp3@down", "c.mp3@down", "a.mp3@down", "a.mp3@made"}},
            {Column::source,
             Qt::DescendingOrder,
             {"a.mp3@made", "c.mp3@down", "b.mp3@down", "a.mp3@down"}},
        };
        for (const auto& c : cases) {
            table_->sort(static_cast<int>(c.column), c.order);
            QCOMPARE(names(), c.shown);
        }
        // The raw values sorted by, beside the cells shown.
        const QModelIndex size = table_->rows().index(0, static_cast<int>(Column::size));
        // The raw role gives a number for the sort to compare. As text, "1023 B" would come before
        // "200 B".
        QCOMPARE(size.data(shell::RingtoneRows::kRawRole).toULongLong(), 100ull);
        QCOMPARE(size.data().toString(), QStringLiteral("100 B"));
    }

    void aRowMovesToItsPlaceWhenItsDurationArrives() {
        // The order is chosen while durations may still be unread, so the rows have to move when
        // those arrive, with no second call to sort().
        table_->sort(static_cast<int>(Column::duration), Qt::AscendingOrder);
        takeDurations();
        QCOMPARE(names(), (QStringList{"b.mp3@down", "c.mp3@down", "a.mp3@down", "a.mp3@made"}));
        // b grows: read again, it is the longest now.
        durations_["b.mp3"] = 9000;
        // The file grows from 300 to 400 bytes and then gets its old time back, so of size and
        // time only the size tells the rescan that the duration it has no longer holds.
        testsupport::writeBytes(folder_->path() / "down" / "b.mp3", std::string(400, 'x'));
        setTime(folder_->path() / "down" / "b.mp3", 1'700'000'300);
        rows_->rescan(table_->observer());
        QCOMPARE(names().last(), QStringLiteral("b.mp3@down"));  // unread: last
        takeDurations();
        // At 9000 ms b passes the 5000 ms of both a.mp3 and goes from first to last.
        QCOMPARE(names(), (QStringList{"c.mp3@down", "a.mp3@down", "a.mp3@made", "b.mp3@down"}));
    }
};

// The test class stands in a .cpp, so the code moc makes for its Q_OBJECT is included below, after
// the class.
QTEST_MAIN(RingtoneTableTest)
#include "ringtone_table_test.moc"
