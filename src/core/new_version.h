#pragma once
// The "New Version" question, alike for the weekly check, the Help menu and "/update".
namespace quavern {

struct App;

// Asks; "Home Page" opens the project's page, "Never" turns the weekly check off.
// Returns the button chosen (0..2), or -1 when the dialog ended without one.
int ask_new_version(App& app);

} // namespace quavern
