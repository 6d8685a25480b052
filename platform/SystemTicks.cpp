#include "SystemTicks.h"

#include <QElapsedTimer>

std::uint32_t SystemTickCount() {
    QElapsedTimer now;
    now.start();
    // Only differences of two counts matter, and they stay right across the wrap.
    return static_cast<std::uint32_t>(now.msecsSinceReference());
}
