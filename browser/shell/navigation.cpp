/*
 * Answers the clicks that change what the song list shows. The handlers first supersede the
 * listings under way, then set the page and the page buttons, and start a worker where the source
 * or the keyword allows it. The session's page and category carry the state from one click to the
 * next, so the page buttons work on what was chosen last.
 */
#include "browser/shell/navigation.h"

#include "browser/listing/listing_worker.h"
#include "browser/shell/main_window.h"
#include "exui/ui_thread.h"

namespace shell {

using listing::ListingSession;

void onCategoryClicked(MainWindow& window, ListingSession& session, int32_t source) {
    listing::supersedeListings(session, window);
    session.currentPage = 1;
    window.previousPageButton->setDisabledState(true);
    window.nextPageButton->setDisabledState(false);
    window.songListView->deleteAllRows();
    listing::startListingWorker(session, window, source);
    session.currentCategory = source;
}

void onNextPageClicked(MainWindow& window, ListingSession& session) {
    listing::supersedeListings(session, window);
    ++session.currentPage;
    window.previousPageButton->setDisabledState(false);
    // For a category that is no listing source, the rows stay as they are.
    if (listing::isListingSource(session.currentCategory)) {
        window.songListView->deleteAllRows();
        listing::startListingWorker(session, window, session.currentCategory);
    }
}

void onPreviousPageClicked(MainWindow& window, ListingSession& session) {
    listing::supersedeListings(session, window);
    // Tested before the page is lowered: from page 2 the step leads to page 1, which has no page
    // before it; from page 3 the button stays enabled.
    window.previousPageButton->setDisabledState(session.currentPage == 2);
    --session.currentPage;
    exui::waitProcessingEvents(200);
    if (listing::isListingSource(session.currentCategory)) {
        window.songListView->deleteAllRows();
        listing::startListingWorker(session, window, session.currentCategory);
    }
}

void onSearchClicked(MainWindow& window, ListingSession& session) {
    listing::supersedeListings(session, window);
    session.currentPage = 1;
    window.previousPageButton->setDisabledState(true);
    window.nextPageButton->setDisabledState(false);
    window.songListView->deleteAllRows();
    // An empty keyword starts no worker, and the list has already been emptied.
    if (!window.keywordBox->textValue().empty())
        listing::startListingWorker(session, window, listing::kSearchSource);
    else
        exui::messageBox(&window, "请输入要搜索的内容!"_gbk, "提示 :"_gbk,
                         exui::MessageBoxType::plain, 10000);
    // The search takes the category's place in the session, for the page buttons to read.
    session.currentCategory = listing::kSearchSource;
}

void connectNavigation(MainWindow& window, ListingSession& session) {
    // Sources count from 1 and the button array from 0, so source 9 belongs to button 8. source is
    // captured by value, as the loop variable changes; window and session are captured by
    // reference and must outlive the connections.
    for (int32_t source = 1; source <= 9; ++source)
        QObject::connect(
            window.categoryButtons[static_cast<size_t>(source - 1)], &QPushButton::clicked, &window,
            [&window, &session, source] { onCategoryClicked(window, session, source); });
    QObject::connect(window.nextPageButton, &QPushButton::clicked, &window,
                     [&window, &session] { onNextPageClicked(window, session); });
    QObject::connect(window.previousPageButton, &QPushButton::clicked, &window,
                     [&window, &session] { onPreviousPageClicked(window, session); });
    QObject::connect(window.searchButton, &QPushButton::clicked, &window,
                     [&window, &session] { onSearchClicked(window, session); });
    // Enter in the keyword box searches, as the search button does.
    QObject::connect(window.keywordBox, &QLineEdit::returnPressed, window.searchButton,
                     &QPushButton::click);
}

}  // namespace shell
