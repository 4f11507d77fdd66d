#pragma once
// What the console and message-window input lines do with keys and clicks, as pure functions.
#include <cstddef>
#include <optional>
#include <string>

#include "core/console_state.h"

namespace quavern {

inline constexpr std::size_t history_line_max = 512;

// Stores an entered line as the most recent entry and goes back to the live line.
void history_push(InputHistory& history, const std::string& line);
// Up and Down: the text the line should show now, or none when the key does nothing.
std::optional<std::string> history_up(InputHistory& history, const std::string& current);
std::optional<std::string> history_down(InputHistory& history);

// The web address of the word clicked at byte `offset` of an area's text ("www." words get
// "http://" in front); empty when the word holds none or is the first word of its line.
std::string find_address(const std::string& text, std::size_t offset);

} // namespace quavern
