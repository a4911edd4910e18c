// The web addresses the program links to: the maker's pages and the libraries' pages.
#pragma once

namespace rwshell {

inline constexpr const char* kHomePageUrl = "https://reelwright.example.org/";
inline constexpr const char* kContactUrl = "https://reelwright.example.org/contact";
inline constexpr const char* kProductUrl = "https://reelwright.example.org/reelwright";
inline constexpr const char* kSupportUrl = "https://reelwright.example.org/support";
inline constexpr const char* kLameHomeUrl = "https://lame.sourceforge.io/";
inline constexpr const char* kLameLicenseUrl = "https://www.gnu.org/licenses/old-licenses/lgpl-2.0.html";
inline constexpr const char* kZlibHomeUrl = "https://zlib.net/";
inline constexpr const char* kZlibLicenseUrl = "https://zlib.net/zlib_license.html";

}  // namespace rwshell
