// SPDX-License-Identifier: BSD-2-Clause
// The two links of the dialogs' "Visit home page" and "Email author" buttons. These are the only
// things the codec ever hands to the shell.
#pragma once

#include <string>
#include <string_view>

// The documentation page the setup program installs beside the codec.
inline constexpr char kDocumentationPage[] = "ovidrax.html";

// The installed documentation page (its full file name); empty when it is not installed.
std::string HomePageLink();

// "mailto:" and the address; without an address, the home page link.
std::string MailLink(std::string_view address);

// The mail link of the authors' address the build was given (OVIDRAX_AUTHOR_EMAIL).
std::string AuthorMailLink();
