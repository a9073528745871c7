// Opening the user's default browser on an address: started without
// waiting, failures ignored (the address has been printed already).
#pragma once

#include <string>

namespace stewdesk::localui {

void openBrowser(const std::string& url);

}  // namespace stewdesk::localui
