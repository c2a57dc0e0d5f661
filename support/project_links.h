// The project's two links, opened by the dialogs' "Visit home page" and "Email author" buttons.
// These fixed strings are the only things the codec ever hands to the shell.
#pragma once

inline constexpr char kHomePageUrl[] = "https://ovidrax.example/";
inline constexpr char kAuthorMailUrl[] = "mailto:authors@ovidrax.example";
