#include "frontend/mainwindow.h"

namespace zarvelglobegui {

void filedlg1(frontendstate&) {}
void reloadfunc1(frontendstate&) {}
void drop1(frontendstate&, std::string_view) {}

} // namespace zarvelglobegui
