/*
 * Ties the window's category, page and search buttons to the core's navigation handlers, which get
 * the session and the window. The lambdas hold both by reference; the window is also the
 * connections' context, so they end with it, and the session must last as long.
 */
#include "browser/listing/window/navigation.h"

#include "browser/listing/navigation.h"
#include "browser/listing/window/main_window.h"

#include <cstdint>

namespace shell {

void connectNavigation(MainWindow& window, listing::ListingSession& session) {
    // The source is the button's index plus one: index 0 gives 1, index 8 gives 9. The lambda
    // copies it, as the loop is over when a click comes.
    for (int32_t source = 1; source <= 9; ++source)
        QObject::connect(
            window.categoryButtons[static_cast<size_t>(source - 1)], &QPushButton::clicked, &window,
            [&window, &session, source] { listing::onCategoryClicked(session, window, source); });
    QObject::connect(window.nextPageButton, &QPushButton::clicked, &window,
                     [&window, &session] { listing::onNextPageClicked(session, window); });
    QObject::connect(window.previousPageButton, &QPushButton::clicked, &window,
                     [&window, &session] { listing::onPreviousPageClicked(session, window); });
    QObject::connect(window.searchButton, &QPushButton::clicked, &window,
                     [&window, &session] { listing::onSearchClicked(session, window); });
    // Enter in the keyword box searches, as the search button does.
    QObject::connect(window.keywordBox, &QLineEdit::returnPressed, window.searchButton,
                     &QPushButton::click);
}

}  // namespace shell
