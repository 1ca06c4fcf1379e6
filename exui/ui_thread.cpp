#include "exui/ui_thread.h"

#include <QEventLoop>
#include <QTimer>

#include <atomic>

namespace exui {
namespace {
std::atomic<bool> closing{false};
}

bool uiClosing() { return closing.load(); }
void markUiClosing() { closing.store(true); }

void waitProcessingEvents(int milliseconds) {
    QEventLoop loop;
    QTimer::singleShot(milliseconds, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

}  // namespace exui
