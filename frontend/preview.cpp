#include "frontend/mainwindow.h"

namespace zarvelglobegui {

std::optional<previewsize> reload1(frontendstate&) { return std::nullopt; }
void setheight1(frontendstate&) {}

} // namespace zarvelglobegui
