#pragma once
// The program's own icon and the icons of the main window's commands (named
// in its command table). The command icons are freedesktop icons shipped in
// the program folder's icons/ (copied from the icon theme at build time), so
// the program looks the same on any desktop; a missing file falls back to the
// desktop's theme.

#include <QIcon>
#include <QString>

namespace kv {

// The program's own icon (icons/kvbd.svg), for every window.
QIcon ProgramIcon();

// A shipped icon by its freedesktop name (icons/<name>.svg); the desktop's
// theme when the file is missing.
QIcon ShippedIcon(const QString& name);

} // namespace kv
