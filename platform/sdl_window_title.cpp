#include "platform/sdl_window_title.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <initializer_list>
#include <string_view>

namespace tracemark {

namespace {

// Xlib's own calls, found in the library SDL has loaded already: the program links no X11 library.
using XInternAtomCall = unsigned long (*)(Display*, const char*, int);
using XChangePropertyCall = int (*)(Display*, ::Window, unsigned long, unsigned long, int, int,
                                    const unsigned char*, int);
using XSyncCall = int (*)(Display*, int);
using XErrorHandlerCall = int (*)(Display*, XErrorEvent*);
using XSetErrorHandlerCall = XErrorHandlerCall (*)(XErrorHandlerCall);

/// Xlib's default handler would end the program (with its unsaved marks) on any error of a
/// request, such as the wake-up SDL sends to a window that has just been destroyed.
int ignoreXError(Display*, XErrorEvent*) { return 0; }

struct Xlib {
    void* library = nullptr;
    XInternAtomCall internAtom = nullptr;
    XChangePropertyCall changeProperty = nullptr;
    XSyncCall sync = nullptr;
    XSetErrorHandlerCall setErrorHandler = nullptr;

    Xlib() {
        library = SDL_LoadObject("libX11.so.6");
        if (!library) return;
        internAtom = reinterpret_cast<XInternAtomCall>(SDL_LoadFunction(library, "XInternAtom"));
        changeProperty = reinterpret_cast<XChangePropertyCall>(SDL_LoadFunction(library, "XChangeProperty"));
        sync = reinterpret_cast<XSyncCall>(SDL_LoadFunction(library, "XSync"));
        setErrorHandler =
            reinterpret_cast<XSetErrorHandlerCall>(SDL_LoadFunction(library, "XSetErrorHandler"));
    }
    bool usable() const { return internAtom && changeProperty && sync && setErrorHandler; }
};

const Xlib& xlib() {
    static const Xlib loaded;
    return loaded;
}

}  // namespace

void keepRunningOnXErrors() {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver || std::string_view(driver) != "x11" || !xlib().usable()) return;
    xlib().setErrorHandler(ignoreXError);
}

void setWindowTitleUtf8(SDL_Window* window, const std::string& title) {
    SDL_SetWindowTitle(window, title.c_str());
#if defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
    const Xlib& x = xlib();
    if (!x.usable()) return;
    Display* display = info.info.x11.display;
    const unsigned long utf8 = x.internAtom(display, "UTF8_STRING", 0);
    const auto* text = reinterpret_cast<const unsigned char*>(title.data());
    const int length = static_cast<int>(title.size());
    constexpr int kReplace = 0;  // PropModeReplace
    for (const char* property : {"_NET_WM_NAME", "WM_NAME"})
        x.changeProperty(display, info.info.x11.window, x.internAtom(display, property, 0), utf8, 8, kReplace,
                         text, length);
    x.sync(display, 0);
#endif
}

}  // namespace tracemark
