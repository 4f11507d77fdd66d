#pragma once
// The library: a scanned directory tree of MP3 files and play lists in tr_library.
namespace quavern {

struct App;

void register_library_handlers(App& app);

} // namespace quavern
