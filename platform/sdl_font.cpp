#include "platform/sdl_font.h"

#include <SDL.h>
#include <SDL_ttf.h>
#include <fcntl.h>
#include <fontconfig/fontconfig.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <memory>
#include <mutex>
#include <string_view>

namespace tracemark {

namespace {

struct PatternDeleter {
    void operator()(FcPattern* pattern) const { FcPatternDestroy(pattern); }
};
using Pattern = std::unique_ptr<FcPattern, PatternDeleter>;

bool coversJapanese(FcPattern* font) {
    FcLangSet* languages = nullptr;
    if (FcPatternGetLangSet(font, FC_LANG, 0, &languages) != FcResultMatch) return false;
    // "ja" also matches a font that declares only a territory variant such as ja-JP.
    return FcLangSetHasLang(languages, reinterpret_cast<const FcChar8*>("ja")) != FcLangDifferentLang;
}

/// The font files mapped so far, each once, kept mapped until the program ends (the faces
/// opened from them read them until they are closed).
class MappedFonts {
public:
    /// The bytes of the file at path; empty where it cannot be mapped.
    std::string_view bytesOf(const std::string& path) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (auto found = mapped_.find(path); found != mapped_.end()) return found->second;
        std::string_view bytes;
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        struct stat info {};
        if (fd >= 0 && ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0) {
            void* at = ::mmap(nullptr, static_cast<std::size_t>(info.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
            if (at != MAP_FAILED)
                bytes = {static_cast<const char*>(at), static_cast<std::size_t>(info.st_size)};
        }
        if (fd >= 0) ::close(fd);
        if (!bytes.empty()) mapped_.emplace(path, bytes);
        return bytes;
    }

private:
    std::mutex mutex_;
    std::map<std::string, std::string_view> mapped_;
};

MappedFonts& mappedFonts() {
    static MappedFonts* fonts = new MappedFonts;  // never destroyed: a face may outlive static objects
    return *fonts;
}

}  // namespace

TTF_Font* openFontFace(const FontFile& file, int pointSize) {
    const std::string_view bytes = mappedFonts().bytesOf(file.path);
    if (bytes.empty()) return TTF_OpenFontIndex(file.path.c_str(), pointSize, file.faceIndex);
    SDL_RWops* memory = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
    if (!memory) return TTF_OpenFontIndex(file.path.c_str(), pointSize, file.faceIndex);
    return TTF_OpenFontIndexRW(memory, 1, pointSize, file.faceIndex);  // closes memory with the face
}

std::optional<FontFile> findJapaneseMonospaceFont() {
    if (!FcInit()) return std::nullopt;
    Pattern wanted(FcNameParse(reinterpret_cast<const FcChar8*>("monospace:lang=ja")));
    if (!wanted) return std::nullopt;
    FcConfigSubstitute(nullptr, wanted.get(), FcMatchPattern);
    FcDefaultSubstitute(wanted.get());
    FcResult result = FcResultNoMatch;
    Pattern match(FcFontMatch(nullptr, wanted.get(), &result));
    if (!match) return std::nullopt;

    FcChar8* file = nullptr;
    if (FcPatternGetString(match.get(), FC_FILE, 0, &file) != FcResultMatch) return std::nullopt;
    FontFile font;
    font.path = reinterpret_cast<const char*>(file);
    if (FcPatternGetInteger(match.get(), FC_INDEX, 0, &font.faceIndex) != FcResultMatch) font.faceIndex = 0;
    font.hasJapanese = coversJapanese(match.get());
    return font;
}

std::string missingJapaneseFontLine() {
    return " 日本語の等幅フォントが見つかりません。"
           "Debian では fonts-ipafont-gothic をインストールしてください"
           " (No Japanese monospace font: install the Debian package fonts-ipafont-gothic)";
}

}  // namespace tracemark
