#include "browser/shell/navigation.h"

#include "browser/listing/listing_state.h"
#include "browser/listing/listing_worker.h"
#include "browser/shell/main_window.h"

#include "exui/ui_thread.h"

#include <system_error>
#include <thread>

namespace shell {
namespace {

bool isListingSource(int32_t source) { return source >= 1 && source <= listing::kSearchSource; }

}  // namespace

void startListingWorker(MainWindow& window, int32_t source) {
    if (!isListingSource(source)) return;
    const platform::Text code = listing::listingSources[static_cast<size_t>(source - 1)].categoryCode;
    ++listing::workersRunning;
    try {
        std::thread([&window, source, code] {
            if (source == listing::kSearchSource)
                listing::searchWorker(window);
            else
                listing::categoryWorker(window, code);
            --listing::workersRunning;
        }).detach();
    } catch (const std::system_error&) {
        // No thread could be had: nothing is started, as when the click never came.
        --listing::workersRunning;
    }
}

void onCategoryClicked(MainWindow& window, int32_t source) {
    listing::currentPage = 1;
    window.previousPageButton->setDisabledState(true);
    window.nextPageButton->setDisabledState(false);
    window.songListView->deleteAllRows();
    startListingWorker(window, source);
    listing::currentCategory = source;
}

void onNextPageClicked(MainWindow& window) {
    ++listing::currentPage;
    window.previousPageButton->setDisabledState(false);
    if (isListingSource(listing::currentCategory)) {
        window.songListView->deleteAllRows();
        startListingWorker(window, listing::currentCategory);
    }
}

void onPreviousPageClicked(MainWindow& window) {
    window.previousPageButton->setDisabledState(listing::currentPage == 2);
    --listing::currentPage;
    exui::waitProcessingEvents(200);
    if (isListingSource(listing::currentCategory)) {
        window.songListView->deleteAllRows();
        startListingWorker(window, listing::currentCategory);
    }
}

void onSearchClicked(MainWindow& window) {
    listing::currentPage = 1;
    window.previousPageButton->setDisabledState(true);
    window.nextPageButton->setDisabledState(false);
    window.songListView->deleteAllRows();
    if (!window.keywordBox->textValue().empty())
        startListingWorker(window, listing::kSearchSource);
    else
        exui::messageBox(&window, "请输入要搜索的内容!", "提示 :", 0, 10000);
    listing::currentCategory = listing::kSearchSource;
}

void connectNavigation(MainWindow& window) {
    for (int32_t source = 1; source <= 9; ++source)
        QObject::connect(window.categoryButtons[static_cast<size_t>(source - 1)], &QPushButton::clicked,
                         &window, [&window, source] { onCategoryClicked(window, source); });
    QObject::connect(window.nextPageButton, &QPushButton::clicked, &window,
                     [&window] { onNextPageClicked(window); });
    QObject::connect(window.previousPageButton, &QPushButton::clicked, &window,
                     [&window] { onPreviousPageClicked(window); });
    QObject::connect(window.searchButton, &QPushButton::clicked, &window,
                     [&window] { onSearchClicked(window); });
}

}  // namespace shell
