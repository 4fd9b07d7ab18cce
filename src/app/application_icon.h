#pragma once
// The application's icon for the window's title bar and the taskbar: the PNGs rendered from
// packaging/icons/tarvik-setting.svg at build time, compiled into the program as ":/icons/".
// PNG, not ICO, because Qt reads PNG without a plugin on every platform.

#include <QIcon>

namespace tarvik::app {

// Every size compiled in (16 to 128 pixels), so each place picks the one that fits.
QIcon ApplicationIcon();

} // namespace tarvik::app
