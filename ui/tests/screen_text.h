// Text on the screen of the display tests: whether the X server shows a text as this program's drawing
// library draws it, looked for pixel by pixel.
#pragma once

#include <string>

#include "ui/tests/x11_desktop.h"

// Whether the box of the screen shows `text` in the stock GUI font in black, as a bar, a gadget or a static
// of the window library draws it on a ground of one colour: the text is drawn by the drawing library on the
// box's most common colour and looked for there, every pixel of it.
bool XBoxShowsText(const XBox& box, const std::string& text);
