/*
 * Waits by running a local event loop until a precise timer quits it.
 */
#include "exui/wait.h"

#include <QEventLoop>
#include <QTimer>

namespace exui {

void waitProcessingEvents(int milliseconds) {
    QEventLoop loop;
    QTimer::singleShot(milliseconds, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

}  // namespace exui
