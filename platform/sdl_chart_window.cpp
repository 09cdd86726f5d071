// The chart window over SDL2. Sections: placement and input helpers; opening
// and closing; drawing and presenting; events and mouse waits; line input.

#include "platform/sdl_chart_window.h"

#include <SDL.h>

#include <algorithm>
#include <cassert>
#include <future>
#include <stdexcept>
#include <string>

#include "platform/sdl_chart_window_class.h"
#include "platform/sdl_font.h"
#include "platform/sdl_window_title.h"
#include "platform/stop_signals.h"
#include "platform/utf8.h"

namespace tracemark {

namespace {

// Screen rows left free for a title bar when the scale is chosen.
constexpr int kTitleBarAllowance = 48;
// Half-width columns of one text row: a full-width character takes two. Longer
// lines go on in the next row; a typed line stops there.
constexpr int kRowColumns = kCanvasWidth / (kTextLineHeight / 2);
// A press this soon after the keyboard came back is the press that brought it.
constexpr uint32_t kFocusClickMillis = 300;

int floorDiv(int a, int b) { return a / b - (a % b != 0 && (a < 0) != (b < 0)); }

CanvasPlacement placeCanvas(int outputWidth, int outputHeight) {
    CanvasPlacement at;
    at.scale = std::max(1, std::min(outputWidth / kCanvasWidth, outputHeight / kCanvasHeight));
    at.left = std::max(0, (outputWidth - kCanvasWidth * at.scale) / 2);
    at.top = std::max(0, (outputHeight - kCanvasHeight * at.scale) / 2);
    return at;
}

/// The event bit a button press stands for; 0 for presses the program never waits for.
/// SDL counts the presses of a multi-click: the even ones are double-clicks.
int eventBitOf(const SDL_MouseButtonEvent& press) {
    const bool doubleClick = press.clicks % 2 == 0;
    if (press.button == SDL_BUTTON_RIGHT) return doubleClick ? kRightDoubleClick : kRightPress;
    if (press.button == SDL_BUTTON_LEFT && !doubleClick) return kLeftPress;
    return 0;
}

std::optional<TypedInput> typedInputOf(const SDL_Event& event) {
    if (event.type == SDL_TEXTINPUT) return TypedInput{TypedInput::Kind::Text, event.text.text};
    if (event.type != SDL_KEYDOWN) return std::nullopt;
    switch (event.key.keysym.sym) {
        case SDLK_BACKSPACE:
            return TypedInput{TypedInput::Kind::Backspace, {}};
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
            // A held Enter key gives one line end, not a row of empty answers.
            if (event.key.repeat) return std::nullopt;
            return TypedInput{TypedInput::Kind::Return, {}};
        default:
            return std::nullopt;
    }
}

bool hasText(const char* value) { return value && *value; }

/// Drivers that open windows no one sees; a test may ask for one by name.
bool isInvisibleDriver(const char* driver) {
    if (!driver) return true;
    const std::string name = driver;
    return name == "offscreen" || name == "dummy" || name == "evdev";
}

/// The renderer for the window's one picture, a streaming texture enlarged by a whole number.
/// SDL's software renderer shows it as quickly as OpenGL does and spares loading a GL stack
/// (under a software GL about 160 ms and 90 MiB before the first frame). TRACEMARK_RENDERER=
/// accelerated, or SDL's own SDL_RENDER_DRIVER, chooses the renderer SDL prefers instead.
SDL_Renderer* createRenderer(SDL_Window* window) {
    const char* wanted = SDL_getenv("TRACEMARK_RENDERER");
    if ((wanted && std::string_view(wanted) == "accelerated") || hasText(SDL_getenv("SDL_RENDER_DRIVER")))
        if (SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, 0)) return renderer;
    // The window's surface straight, not through a GL texture (the variable of that name still wins).
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    return SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
}

/// The canvas's texture, in the window's own pixel format where that is a 32-bit one without
/// alpha, so that enlarging it onto the window is a plain stretch instead of a conversion of every
/// output pixel; otherwise XBGR8888, the canvas's own 0x00BBGGRR layout.
SDL_Texture* createCanvasTexture(SDL_Renderer* renderer, SDL_Window* window, int width, int height) {
    const Uint32 format = SDL_GetWindowPixelFormat(window);
    if (SDL_BYTESPERPIXEL(format) == 4 && !SDL_ISPIXELFORMAT_ALPHA(format) &&
        !SDL_ISPIXELFORMAT_FOURCC(format))
        if (SDL_Texture* texture =
                SDL_CreateTexture(renderer, format, SDL_TEXTUREACCESS_STREAMING, width, height))
            return texture;
    return SDL_CreateTexture(renderer, SDL_PIXELFORMAT_XBGR8888, SDL_TEXTUREACCESS_STREAMING, width, height);
}

/// The canvas into its texture: a plain copy in the canvas's layout, else converted once per
/// logical pixel (every colour channel kept exactly).
void uploadCanvas(SDL_Texture* texture, const PixelCanvas& canvas) {
    const int pitch = canvas.width() * static_cast<int>(sizeof(uint32_t));
    Uint32 format = SDL_PIXELFORMAT_XBGR8888;
    SDL_QueryTexture(texture, &format, nullptr, nullptr, nullptr);
    if (format == SDL_PIXELFORMAT_XBGR8888) {
        SDL_UpdateTexture(texture, nullptr, canvas.pixels().data(), pitch);
        return;
    }
    void* pixels = nullptr;
    int texturePitch = 0;
    if (SDL_LockTexture(texture, nullptr, &pixels, &texturePitch) != 0) return;
    SDL_ConvertPixels(canvas.width(), canvas.height(), SDL_PIXELFORMAT_XBGR8888, canvas.pixels().data(),
                      pitch, format, pixels, texturePitch);
    SDL_UnlockTexture(texture);
}

/// The page-wait key a key press stands for. Space, "u", "U", "b", "p" and "d" come as the
/// characters they type (so the keyboard layout and Caps Lock count as they do
/// for typed answers); the other keys by their key code.
ChartKey chartKeyOf(const SDL_Event& event) {
    if (event.type == SDL_TEXTINPUT) {
        const std::string_view text = event.text.text;
        if (text == " ") return ChartKey::Space;
        if (text == "u") return ChartKey::LowerU;
        if (text == "U") return ChartKey::UpperU;
        if (text == "b" || text == "B") return ChartKey::LetterB;
        if (text == "p" || text == "P") return ChartKey::LetterP;
        if (text == "d") return ChartKey::LowerD;
        return ChartKey::None;
    }
    if (event.type != SDL_KEYDOWN) return ChartKey::None;
    const Uint16 mod = event.key.keysym.mod;
    const bool ctrl = (mod & KMOD_CTRL) != 0, shift = (mod & KMOD_SHIFT) != 0, alt = (mod & KMOD_ALT) != 0;
    if (alt) return ChartKey::None;
    switch (event.key.keysym.sym) {
        case SDLK_RIGHT:
            return ChartKey::Right;
        case SDLK_LEFT:
            return ChartKey::Left;
        case SDLK_UP:
            return ChartKey::Up;
        case SDLK_DOWN:
            return ChartKey::Down;
        case SDLK_PAGEUP:
            return ChartKey::PageUp;
        case SDLK_PAGEDOWN:
            return ChartKey::PageDown;
        case SDLK_HOME:
            return ChartKey::Home;
        case SDLK_END:
            return ChartKey::End;
        case SDLK_ESCAPE:
            return ChartKey::Escape;
        case SDLK_TAB:
            return shift ? ChartKey::ShiftTab : ChartKey::Tab;
        case SDLK_z:
            return ctrl ? ChartKey::CtrlZ : ChartKey::None;
        case SDLK_y:
            return ctrl ? ChartKey::CtrlY : ChartKey::None;
        default:
            return ChartKey::None;
    }
}

int columnsOf(unsigned char lead) { return lead < 0x80 ? 1 : 2; }

/// Splits a line into rows of at most kRowColumns columns, between characters.
std::vector<std::string> wrapIntoRows(const std::string& line) {
    std::vector<std::string> rows(1);
    int columns = 0;
    for (std::size_t at = 0; at < line.size();) {
        const auto lead = static_cast<unsigned char>(line[at]);
        const std::size_t length = std::min(utf8LaidOutLength(lead), line.size() - at);
        if (columns + columnsOf(lead) > kRowColumns) {
            rows.emplace_back();
            columns = 0;
        }
        rows.back().append(line, at, length);
        columns += columnsOf(lead);
        at += length;
    }
    return rows;
}

/// Appends as much of text as fits a row that already holds line.
void appendWithinRow(std::string& line, std::string_view text) {
    int columns = 0;
    for (std::size_t at = 0; at < line.size(); at += utf8LaidOutLength(static_cast<unsigned char>(line[at])))
        columns += columnsOf(static_cast<unsigned char>(line[at]));
    for (std::size_t at = 0; at < text.size();) {
        const auto lead = static_cast<unsigned char>(text[at]);
        const std::size_t length = std::min(utf8LaidOutLength(lead), text.size() - at);
        if (columns + columnsOf(lead) > kRowColumns) return;
        line.append(text.substr(at, length));
        columns += columnsOf(lead);
        at += length;
    }
}

/// Removes the last whole UTF-8 character.
void eraseLastCharacter(std::string& text) {
    while (!text.empty() && isUtf8Continuation(static_cast<unsigned char>(text.back()))) text.pop_back();
    if (!text.empty()) text.pop_back();
}

}  // namespace

// Fontconfig reads its configuration and caches for some tens of milliseconds: it does so
// while the operator answers the start-up dialogue, not after the last answer.
SdlChartWindow::SdlChartWindow(LineSink& console, int fixedScale)
    : console_(console),
      fixedScale_(fixedScale),
      fontSearch_(std::async(std::launch::async, findJapaneseMonospaceFont)) {}

SdlChartWindow::~SdlChartWindow() { close(); }

// ---------------------------------------------------------------- opening and closing

void SdlChartWindow::prepareToOpen() {
    if (videoStarted_) return;
    openFont();
    if (startVideo()) return;  // open() tries again and says why
    glyphs();                  // the font of text drawn into pictures too
    // Made and drawn once out of sight, so that their megabytes of memory are touched now,
    // not after the last answer.
    if (createWindow(true)) {
        releaseWindow();  // open() makes it again and says why
        return;
    }
    outOfSight_ = true;
    present();
    closed_ = true;  // no waits and no reading before open()
}

void SdlChartWindow::open() {
    if (window_ && !outOfSight_) return;
    openFont();
    if (!videoStarted_)
        if (std::optional<std::string> why = startVideo()) failToOpen(*why);
    closed_ = false;
    lostFocus_ = focusClickTaken_ = false;
    focusRegainedAt_ = 0;
    if (outOfSight_) {
        outOfSight_ = false;
        setWindowTitleUtf8(window_, title_);
        SDL_ShowWindow(window_);
    } else if (std::optional<std::string> why = createWindow(false)) {
        failToOpen(*why);
    }
    if (!textLoaded_ || !font_->hasJapanese) console_.writeLine(missingJapaneseFontLine());
    if (crossHairWanted_) useCrossHairCursor();
    SDL_StartTextInput();
    canvasChanged_ = true;
    present();
}

std::optional<std::string> SdlChartWindow::createWindow(bool outOfSight) {
    // The click that brings the window to the front gives it the keyboard and nothing else.
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "0");
    // The close button is one request (SDL_WINDOWEVENT_CLOSE), not also a quit.
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    const int scale = chooseScale();
    const Uint32 flags =
        SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | (outOfSight ? SDL_WINDOW_HIDDEN : 0);
    // Out of sight it gets its title once it is known: a title set before would stay in the
    // property that window managers show, which SDL cannot change from ASCII to UTF-8 text later.
    window_ = SDL_CreateWindow(outOfSight ? nullptr : title_.c_str(), SDL_WINDOWPOS_CENTERED,
                               SDL_WINDOWPOS_CENTERED, kCanvasWidth * scale, kCanvasHeight * scale, flags);
    if (!window_) return std::string(SDL_GetError());
    if (!outOfSight) setWindowTitleUtf8(window_, title_);
    renderer_ = createRenderer(window_);
    if (!renderer_) return std::string(SDL_GetError());
    // Smaller, the window would cut off the canvas; set after the renderer, or it is lost.
    SDL_SetWindowMinimumSize(window_, kCanvasWidth, kCanvasHeight);
    canvasTexture_ = createCanvasTexture(renderer_, window_, canvas_.width(), canvas_.height());
    if (!canvasTexture_) return std::string(SDL_GetError());
    SDL_SetTextureScaleMode(canvasTexture_, SDL_ScaleModeNearest);
    // Only presses matter; motion would only wake the waits for nothing.
    SDL_EventState(SDL_MOUSEMOTION, SDL_IGNORE);
    return std::nullopt;
}

void SdlChartWindow::releaseWindow() {
    text_.releaseTextures();
    if (crossHair_) SDL_FreeCursor(crossHair_);
    if (canvasTexture_) SDL_DestroyTexture(canvasTexture_);
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (window_) SDL_DestroyWindow(window_);
    crossHair_ = nullptr;
    canvasTexture_ = nullptr;
    renderer_ = nullptr;
    window_ = nullptr;
    outOfSight_ = false;
}

// Tens of milliseconds, more on a busy machine: the display's client libraries, its connection
// and its input method (Xlib's own reads the locale's Compose table); prepareToOpen() does it
// while the operator answers the dialogue.
std::optional<std::string> SdlChartWindow::startVideo() {
    // Ctrl+C and kill end the program as they do before the window opens, instead of
    // turning into a quit request that only a wait would see.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // Without a display SDL would settle for a window no one can see and the
    // program would wait for an answer that can never come.
    const bool driverChosen = hasText(SDL_getenv("SDL_VIDEODRIVER"));
    const bool x11 = hasText(SDL_getenv("DISPLAY")), wayland = hasText(SDL_getenv("WAYLAND_DISPLAY"));
    if (!driverChosen && !x11 && !wayland) return "no display (neither DISPLAY nor WAYLAND_DISPLAY is set)";
    // With only DISPLAY set, SDL would also try Wayland, whose library writes
    // its own complaint to standard error when the X server is not there.
    if (!driverChosen && !wayland) SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        if (driverChosen || wayland) return std::string(SDL_GetError());
        return std::string("the display DISPLAY=") + SDL_getenv("DISPLAY") + " does not answer (" +
               SDL_GetError() + ")";
    }
    if (!driverChosen && isInvisibleDriver(SDL_GetCurrentVideoDriver())) {
        const std::string why = std::string("no display (only the ") + SDL_GetCurrentVideoDriver() +
                                " video driver is available)";
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return why;
    }
    videoStarted_ = true;
    keepRunningOnXErrors();
    stopWatcher_ = std::make_unique<SdlStopWatcher>();
    return std::nullopt;
}

void SdlChartWindow::failToOpen(const std::string& why) {
    close();
    const std::string line = " チャートウィンドウを開けません (cannot open the chart window): " + why;
    console_.writeLine(line);
    throw ChartWindowUnavailable(line);
}

int SdlChartWindow::chooseScale() const {
    if (fixedScale_ > 0) return fixedScale_;
    SDL_Rect usable;
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0) return 1;
    return std::max(1, std::min(usable.w / kCanvasWidth, (usable.h - kTitleBarAllowance) / kCanvasHeight));
}

// Before SDL's video starts: that may fork a helper (D-Bus's launcher), which must not copy a
// process whose font search is still running on another thread and may hold its allocator's lock.
void SdlChartWindow::openFont() {
    if (!fontSearch_.valid()) return;
    font_ = fontSearch_.get();
    textLoaded_ = font_ && text_.load(*font_);
}

void SdlChartWindow::close() {
    if (!videoStarted_) return;
    releaseWindow();
    stopWatcher_.reset();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    videoStarted_ = false;
    closed_ = true;
}

uint32_t SdlChartWindow::windowId() const { return window_ && !outOfSight_ ? SDL_GetWindowID(window_) : 0; }

bool SdlChartWindow::shown() const {
    return window_ && (SDL_GetWindowFlags(window_) & SDL_WINDOW_SHOWN) != 0;
}

// ---------------------------------------------------------------- drawing and presenting

void SdlChartWindow::writeLine(std::string_view line) {
    for (std::string& row : wrapIntoRows(std::string(line))) addTextRow(std::move(row));
}

void SdlChartWindow::addTextRow(std::string row) {
    textRows_.push_back(std::move(row));
    while (textRows_.size() > static_cast<std::size_t>(kTextRows)) textRows_.pop_front();
}

std::vector<std::string> SdlChartWindow::shownRows() const {
    std::vector<std::string> rows(textRows_.begin(), textRows_.end());
    if (reading_) rows.push_back(typed_ + composing_);
    // Rows at fixed places show only where no running line (nor the typed one) is.
    const int typedRow = caretRow();
    for (const auto& [row, line] : fixedRows_) {
        if (row < static_cast<int>(rows.size()) &&
            (row == typedRow || !rows[static_cast<std::size_t>(row)].empty()))
            continue;
        if (row >= static_cast<int>(rows.size())) rows.resize(static_cast<std::size_t>(row) + 1);
        rows[static_cast<std::size_t>(row)] = line;
    }
    return rows;
}

int SdlChartWindow::caretRow() const { return reading_ ? static_cast<int>(textRows_.size()) : -1; }

void SdlChartWindow::writeLineAtRow(int row, std::string_view line) {
    if (row < 0 || row >= kTextRows) return;
    fixedRows_[row] = std::string(line);
}

void SdlChartWindow::setTitle(std::string_view title) {
    title_ = title;
    if (window_) setWindowTitleUtf8(window_, title_);
}

void SdlChartWindow::drawText(int x, int y, std::string_view text) {
    canvas_.drawGlyphs(x, y, glyphs().render(text, kTextLineHeight));
    canvasChanged_ = true;
}

void SdlChartWindow::moveTextToRow(int row) {
    if (row >= kTextRows) return;
    while (static_cast<int>(textRows_.size()) < row) textRows_.emplace_back();
}

void SdlChartWindow::clearScreen() {
    canvas_.clear();
    canvasChanged_ = true;
    textRows_.clear();
    fixedRows_.clear();
}

void SdlChartWindow::lineTo(int16_t x, int16_t y) {
    canvas_.lineTo(x, y);
    canvasChanged_ = true;
}

const GlyphSource& SdlChartWindow::glyphs() {
    // Opened while the window gets ready or when a picture first asks for them, from the window's font.
    if (font_ && !pictureGlyphsTried_) {
        pictureGlyphsTried_ = true;
        pictureGlyphsLoaded_ = pictureGlyphs_.load(*font_);
    }
    if (pictureGlyphsLoaded_) return pictureGlyphs_;
    return noGlyphs_;
}

void SdlChartWindow::showPicture(const PixelCanvas& picture) {
    assert(picture.width() == canvas_.width() && picture.height() == canvas_.height() &&
           "a picture fills the whole canvas");
    canvas_ = picture;
    canvasChanged_ = true;
}

void SdlChartWindow::useCrossHairCursor() {
    crossHairWanted_ = true;
    if (!window_) return;
    if (!crossHair_) crossHair_ = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_CROSSHAIR);
    if (crossHair_) SDL_SetCursor(crossHair_);
}

CanvasPlacement SdlChartWindow::placement() const {
    int width = 0, height = 0;
    SDL_GetRendererOutputSize(renderer_, &width, &height);
    return placeCanvas(width, height);
}

void SdlChartWindow::composeFrame() {
    if (canvasChanged_) {
        uploadCanvas(canvasTexture_, canvas_);
        canvasChanged_ = false;
    }
    const CanvasPlacement at = placement();
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    const SDL_Rect where{at.left, at.top, canvas_.width() * at.scale, canvas_.height() * at.scale};
    SDL_RenderCopy(renderer_, canvasTexture_, nullptr, &where);
    text_.draw(renderer_, at.left, at.top, at.scale, shownRows(), caretRow());
}

void SdlChartWindow::present() {
    if (!window_ || closed_) return;
    composeFrame();
    SDL_RenderPresent(renderer_);
}

std::vector<uint32_t> SdlChartWindow::renderAndRead(int& width, int& height) {
    width = height = 0;
    if (!window_) return {};
    composeFrame();
    SDL_GetRendererOutputSize(renderer_, &width, &height);
    std::vector<uint32_t> pixels(static_cast<std::size_t>(width) * height);
    SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_XBGR8888, pixels.data(),
                         width * static_cast<int>(sizeof(uint32_t)));
    return pixels;
}

// ---------------------------------------------------------------- events and mouse waits

bool SdlChartWindow::waitForEvent(SDL_Event& event) {
    // A stop signal (Ctrl+C, SIGTERM, SIGHUP) ends the wait as a closed window would; the stop
    // watcher's event wakes a wait that is under way.
    if (!stopRequested() && SDL_WaitEvent(&event) && !stopRequested()) return true;
    markClosed();  // the event system has failed, or the run is to end: no input can come any more
    return false;
}

/// Handles what concerns the window itself; true when the event was of that kind.
bool SdlChartWindow::handleWindowEvent(const SDL_Event& event) {
    if (event.type == SDL_QUIT) {
        answerCloseRequest();
        return true;
    }
    if (event.type != SDL_WINDOWEVENT) return false;
    if (event.window.windowID != windowId()) return true;
    switch (event.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
            answerCloseRequest();
            break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
            lostFocus_ = true;
            break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            // Unless the press that brought the keyboard has come already, the next one may be it.
            if (lostFocus_ && !focusClickTaken_)
                focusRegainedAt_ = std::max<uint32_t>(1, event.window.timestamp);
            lostFocus_ = false;
            focusClickTaken_ = false;
            break;
        // Without a window manager the first frame can be lost before the window is mapped.
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            present();
            break;
        default:
            break;
    }
    return true;
}

void SdlChartWindow::answerCloseRequest() {
    // Some systems send a quit request beside the window's own close request.
    SDL_FlushEvent(SDL_QUIT);
    if (confirmingClose_) return;  // the question is already up
    if (!confirmClose_ || confirmClose()) markClosed();
}

/// Asks the program over the window as it is, then shows it as it was.
bool SdlChartWindow::confirmClose() {
    const PixelCanvas canvas = canvas_;
    const std::deque<std::string> rows = textRows_;
    const std::map<int, std::string> fixedRows = fixedRows_;
    const bool reading = reading_;
    const std::string typed = typed_, composing = composing_;
    std::deque<TypedInput> typeahead;
    typeahead.swap(typeahead_);
    struct Restore {
        SdlChartWindow& window;
        ~Restore() { window.confirmingClose_ = false; }
    } restore{*this};
    confirmingClose_ = true;
    const bool close = confirmClose_();
    if (closed_) return true;
    canvas_ = canvas;
    canvasChanged_ = true;
    textRows_ = rows;
    fixedRows_ = fixedRows;
    reading_ = reading;
    typed_ = typed;
    composing_ = composing;
    typeahead_.swap(typeahead);
    present();
    return close;
}

bool SdlChartWindow::isFocusClick(const SDL_Event& press) {
    if (lostFocus_) {
        focusClickTaken_ = true;
        return true;
    }
    const uint32_t regainedAt = focusRegainedAt_;
    focusRegainedAt_ = 0;
    return regainedAt != 0 && press.button.timestamp - regainedAt < kFocusClickMillis;
}

void SdlChartWindow::presentWhenIdle() {
    if (!SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT)) present();
}

// The window goes away at once; the program may still ask on the console what to do.
void SdlChartWindow::markClosed() {
    closed_ = true;
    reading_ = false;
    if (window_) SDL_HideWindow(window_);
}

void SdlChartWindow::windowPointOf(int x, int y, int& windowX, int& windowY) const {
    int pointsWide = 1, pointsHigh = 1, pixelsWide = 1, pixelsHigh = 1;
    SDL_GetWindowSize(window_, &pointsWide, &pointsHigh);
    SDL_GetRendererOutputSize(renderer_, &pixelsWide, &pixelsHigh);
    const CanvasPlacement at = placement();
    windowX = ((at.left + x * at.scale + at.scale / 2) * pointsWide) / pixelsWide;
    windowY = ((at.top + y * at.scale + at.scale / 2) * pointsHigh) / pixelsHigh;
}

MouseEvent SdlChartWindow::mouseEventAt(int bit, int windowX, int windowY) const {
    int pointsWide = 1, pointsHigh = 1, pixelsWide = 1, pixelsHigh = 1;
    SDL_GetWindowSize(window_, &pointsWide, &pointsHigh);
    SDL_GetRendererOutputSize(renderer_, &pixelsWide, &pixelsHigh);
    // On a high-density screen a window point covers more than one output pixel.
    const int pixelX = windowX * pixelsWide / std::max(1, pointsWide);
    const int pixelY = windowY * pixelsHigh / std::max(1, pointsHigh);
    const CanvasPlacement at = placement();
    return {bit, floorDiv(pixelX - at.left, at.scale), floorDiv(pixelY - at.top, at.scale)};
}

MouseEvent SdlChartWindow::waitOnMouseEvent(int mask) { return waitForPress(mask, false); }

MouseEvent SdlChartWindow::waitOnMouseOrKey(int mask) { return waitForPress(mask, true); }

MouseEvent SdlChartWindow::waitForPress(int mask, bool chartKeysToo) {
    const MouseEvent windowClosed{kWindowClosedEvent, 0, 0};
    if (closed_ || !window_) return windowClosed;
    present();
    // Presses made while the program was drawing are still queued, so none is lost.
    SDL_Event event;
    while (waitForEvent(event)) {
        if (handleWindowEvent(event)) {
            if (closed_) break;
        } else if (event.type == SDL_MOUSEBUTTONDOWN && event.button.windowID == windowId()) {
            if (isFocusClick(event)) continue;
            const int bit = eventBitOf(event.button);
            if (bit & mask) return mouseEventAt(bit, event.button.x, event.button.y);
        } else if (const ChartKey key = chartKeysToo ? chartKeyOf(event) : ChartKey::None;
                   key != ChartKey::None) {
            return MouseEvent{kKeyEvent, 0, 0, key};
        } else if (std::optional<TypedInput> typed = typedInputOf(event)) {
            // Typing the wait does not use is dropped: a question asked after the wait reads
            // only what is typed after it is asked.
            static_cast<void>(typed);
        }
    }
    return windowClosed;
}

// ---------------------------------------------------------------- line input

std::optional<std::string> SdlChartWindow::readLine() {
    if (closed_ || !window_) return std::nullopt;
    beginReading();
    while (!typeahead_.empty()) {
        const TypedInput input = std::move(typeahead_.front());
        typeahead_.pop_front();
        if (applyTyped(input)) return endReading();
    }
    present();
    SDL_Event event;
    while (waitForEvent(event)) {
        if (handleWindowEvent(event)) {
            if (closed_) return std::nullopt;
        } else if (event.type == SDL_TEXTEDITING) {
            composing_ = event.edit.text;
            presentWhenIdle();
        } else if (std::optional<TypedInput> typed = typedInputOf(event)) {
            if (applyTyped(*typed)) return endReading();
            presentWhenIdle();
        } else if (event.type == SDL_MOUSEBUTTONDOWN && event.button.windowID == windowId()) {
            isFocusClick(event);  // a press while a line is read is dropped, and ends the focus click
        }
    }
    return std::nullopt;
}

void SdlChartWindow::beginReading() {
    // Make room for the input row at the bottom.
    if (textRows_.size() >= static_cast<std::size_t>(kTextRows)) textRows_.pop_front();
    reading_ = true;
    typed_.clear();
    composing_.clear();
    SDL_RaiseWindow(window_);
    SDL_SetWindowInputFocus(window_);
    SDL_StartTextInput();
    // Tells an input method where its candidate window belongs: under the input row.
    const int top = static_cast<int>(textRows_.size()) * kTextLineHeight;
    int left = 0, upper = 0, right = 0, lower = 0;
    windowPointOf(0, top, left, upper);
    windowPointOf(kCanvasWidth - 1, top + kTextLineHeight - 1, right, lower);
    SDL_Rect inputRow{left, upper, right - left, lower - upper};
    SDL_SetTextInputRect(&inputRow);
}

/// True when input ends the line.
bool SdlChartWindow::applyTyped(const TypedInput& input) {
    // While an input method composes, its own keys edit the composition, not the line.
    const bool composing = !composing_.empty();
    switch (input.kind) {
        case TypedInput::Kind::Text:
            appendWithinRow(typed_, input.text);
            composing_.clear();
            return false;
        case TypedInput::Kind::Backspace:
            if (!composing) eraseLastCharacter(typed_);
            return false;
        case TypedInput::Kind::Return:
            return !composing;
    }
    return false;
}

std::string SdlChartWindow::endReading() {
    reading_ = false;
    std::string line = std::move(typed_);
    typed_.clear();
    composing_.clear();
    addTextRow(line);
    return line;
}

std::unique_ptr<ChartWindow> makeSdlChartWindow(LineSink& console) {
    return std::make_unique<SdlChartWindow>(console, 0);
}

}  // namespace tracemark
