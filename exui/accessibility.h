// What screen readers are told of the pack's windows and panels (AT-SPI, as
// Orca reads it). A top-level widget of the pack's own classes is a plain
// QWidget to Qt, which exposes it as a client area ("filler"): a reader then
// announces no window at all. The pack's factory exposes each such window as
// a frame, or a dialog where it is modal or a dialog to the window manager,
// named by its skin caption (else its title), each panel as a panel, and the
// list with columns as a table of the columns it shows.
#pragma once

class QWidget;

namespace exui {

// Installs the factory, once; every window made after it gains it.
void installAccessibility();

// The role a screen reader is given for a top-level widget: a dialog where
// the window is modal or a dialog, else a frame.
[[nodiscard]] bool exposedAsDialog(const QWidget& window);

}  // namespace exui
