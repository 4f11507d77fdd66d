#pragma once
// The "New Version" question, alike for the weekly check, the Help menu and "/update".
namespace quavern {

struct App;

// Asks; "Home Page" opens the project's page, "Never" turns the weekly check off.
void ask_new_version(App& app);

} // namespace quavern
