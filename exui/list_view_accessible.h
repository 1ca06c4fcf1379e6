// The song list as a screen reader reads it: a table of the columns that
// the list shows, without a column of width 0 (the song's id), its headers
// named by their titles without the caption's spaces, a row read cell by
// cell from the left. Qt's own table interface exposes every column of the
// model, hidden or not.
#pragma once

class QAccessibleInterface;

namespace exui {

class ListView;

// The list's interface, for the pack's accessibility factory.
[[nodiscard]] QAccessibleInterface* listViewAccessible(ListView* list);

// A cell's number among the list's accessible children (the shown columns'
// headers, then row by row) from its number among every column of the
// model, the item view's; -1 for a hidden column's.
[[nodiscard]] int shownCellNumber(ListView& list, int viewNumber);

// The list's item view tells of its focused and selected cells by their
// number among all the model's columns: the pack's update handler numbers
// them among the shown ones (and drops what concerns a hidden column)
// before the platform's bridge reads them. Installed once.
void renumberListViewEvents();

}  // namespace exui
