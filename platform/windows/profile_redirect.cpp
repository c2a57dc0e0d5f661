#include "platform/profile_redirect.h"

RedirectResult RedirectProfile(const std::vector<std::string>&, std::string*, std::string*) {
  return RedirectResult::kNotPossible;
}

void EndProfileRedirect() {}
