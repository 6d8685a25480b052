#include "ScreenPlacement.h"

#include <algorithm>

namespace {

// Centred where it fits, else from the area's start.
int PlaceAlong(int start, int room, int length) {
    return start + std::max(0, (room - length) / 2);
}

} // namespace

QRect PlaceOnScreen(const QSize &window, const QRect &available) {
    return {PlaceAlong(available.x(), available.width(), window.width()),
            PlaceAlong(available.y(), available.height(), window.height()), window.width(),
            window.height()};
}
