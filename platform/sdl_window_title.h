#pragma once
// What the chart window needs of X11 beyond SDL: the title as UTF-8 for every
// window manager, and a run that an X error does not end.

#include <string>

struct SDL_Window;

namespace tracemark {

/// Sets the title with SDL and, on X11, also as UTF-8 text in _NET_WM_NAME
/// and WM_NAME: SDL leaves WM_NAME a Latin-1 string holding UTF-8 bytes, which
/// a window manager that reads it shows as "TRACEMARK â".
void setWindowTitleUtf8(SDL_Window* window, const std::string& title);

/// On X11, once SDL's video has started: an error of an X request is ignored instead of
/// ending the program as Xlib's default handler does (SDL sometimes sends a wake-up to a
/// window it has just destroyed). A lost connection to the display still ends it.
void keepRunningOnXErrors();

}  // namespace tracemark
