#pragma once
// The window's title as UTF-8 for every window manager.

#include <string>

struct SDL_Window;

namespace tracemark {

/// Sets the title with SDL and, on X11, also as UTF-8 text in _NET_WM_NAME
/// and WM_NAME: SDL leaves WM_NAME a Latin-1 string holding UTF-8 bytes, which
/// a window manager that reads it shows as "TRACEMARK â".
void setWindowTitleUtf8(SDL_Window* window, const std::string& title);

}  // namespace tracemark
