// SPDX-License-Identifier: BSD-2-Clause
#include "ui/project_links.h"

#include "ovidrax_version.h"
#include "platform/install_folder.h"

std::string HomePageLink() {
  return InstalledFile(kDocumentationPage);
}

std::string MailLink(std::string_view address) {
  if (address.empty()) return HomePageLink();
  return "mailto:" + std::string(address);
}

std::string AuthorMailLink() {
  return MailLink(OVIDRAX_AUTHOR_EMAIL);
}
