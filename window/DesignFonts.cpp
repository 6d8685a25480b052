#include "DesignFonts.h"

#include <array>
#include <utility>

void InstallFontSubstitutions() {
    // Carlito and the Liberation faces are drawn to the metrics of the faces they stand for.
    static const std::array<std::pair<const char *, const char *>, 4> substitutes = {{
        {kFormFace, "Liberation Sans"},
        {kLargeFace, "Carlito"},
        {kHeadingFace, "Liberation Sans Narrow"},
        {kFixedFace, "Liberation Mono"},
    }};
    for (const auto &[face, installed] : substitutes)
        QFont::insertSubstitution(face, installed);
}

QFont DesignFont(const char *face, int pixelHeight, bool bold) {
    QFont font(face);
    font.setPixelSize(pixelHeight);
    font.setBold(bold);
    return font;
}
