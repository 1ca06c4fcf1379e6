/*
 * Overwrites the X11 title properties of a window with empty strings over Qt's own xcb connection;
 * on other platforms it does nothing.
 */
#include "exui/window_title.h"

#include <qguiapplication_platform.h>
#include <xcb/xcb.h>
#include <QGuiApplication>
#include <QWidget>

#include <cstring>

namespace exui {
namespace {

// The 0 asks the server to create the atom if it is unknown, so XCB_ATOM_NONE means that the
// request failed. The reply belongs to the caller and is freed here.
xcb_atom_t atom(xcb_connection_t* connection, const char* name) {
    const xcb_intern_atom_cookie_t cookie =
        xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name);
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    const xcb_atom_t found = reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    std::free(reply);
    return found;
}

}  // namespace

void clearWindowTitle(QWidget* window) {
    if (window == nullptr || QGuiApplication::platformName() != QLatin1String("xcb")) return;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (connection == nullptr) return;  // not on X11: nothing to take off
    const auto id = static_cast<xcb_window_t>(window->winId());
    for (const char* name : {"_NET_WM_NAME", "_NET_WM_VISIBLE_NAME"}) {
        const xcb_atom_t property = atom(connection, name);
        const xcb_atom_t utf8 = atom(connection, "UTF8_STRING");
        if (property != XCB_ATOM_NONE)
            xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, property, utf8, 8, 0, "");
    }
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                        0, "");
    // xcb buffers its requests, and none of the property changes waits for a reply, so without the
    // flush the last ones could stay unsent.
    xcb_flush(connection);
}

}  // namespace exui
