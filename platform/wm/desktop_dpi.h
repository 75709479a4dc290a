// The resolution a desktop asks its programs to draw at: the system's one resolution for the screen, which
// screen device contexts answer as LOGPIXELSX and LOGPIXELSY and which the stock fonts, dialog units and
// the sizes of the system's parts follow.
#pragma once

#include <string_view>

namespace qsm::wm {

// The resolution the X resources (the text of the root window's RESOURCE_MANAGER) set as "Xft.dpi",
// rounded, from 96 to 480; 0 when they set none that can be used.
int XftDpi(std::string_view resources);

// The resolution of a screen `pixels` wide over `millimetres`, rounded to the nearest step of 24 (the steps
// of a quarter by which desktops scale), from 96 to 480; 96 when the size is not known.
int PhysicalDpi(int pixels, int millimetres);

}  // namespace qsm::wm
