#pragma once
// The program's own version, sent at login and compared by the update check.
namespace quavern {

inline constexpr const char* quavern_client_name = "Quavern";
inline constexpr const char* quavern_version = "1.0";
inline constexpr const char* quavern_version_banner =
    "Quavern v1.0 - Napster client and MP3 jukebox";

} // namespace quavern
