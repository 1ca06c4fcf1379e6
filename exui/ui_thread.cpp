#include "exui/ui_thread.h"

#include <atomic>

namespace exui {
namespace {
std::atomic<bool> closing{false};
}

bool uiClosing() { return closing.load(); }
void markUiClosing() { closing.store(true); }

}  // namespace exui
