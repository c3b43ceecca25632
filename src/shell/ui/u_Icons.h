#pragma once
// The icons of the main window's commands and the program's own icon. The
// command icons are freedesktop icons shipped in the program folder's icons/
// (copied from the icon theme at build time), so the program looks the same
// on any desktop; a missing file falls back to the desktop's theme.

#include <QIcon>
#include <QString>
#include <QStringList>

#include <map>

class QAction;

namespace kv {

// The program's own icon (icons/kvbd.svg), for every window.
QIcon ProgramIcon();

// The icon of a main-window command by its item name; null when the command
// has none.
QIcon CommandIcon(const QString& item);

// Gives every command of the table its icon.
void ApplyCommandIcons(const std::map<QString, QAction*>& items);

// The freedesktop names of every icon the commands use.
QStringList CommandIconNames();

} // namespace kv
