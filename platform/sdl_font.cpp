#include "platform/sdl_font.h"

#include <fontconfig/fontconfig.h>

#include <memory>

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

}  // namespace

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
