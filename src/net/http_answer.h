#pragma once
// Judging the answers of the directory server and the update host: pure functions over the
// bytes received, shared by the program, the tests and the fuzz target.
#include <cstddef>
#include <string>
#include <string_view>

namespace quavern {

// The full HTTP/1.0 GET both the directory download and the update check send, headers
// included.
std::string http_get_request(std::string_view path);

// Where the body starts: after the first of "\r\n\r\n", "\n\r\n\r", "\r\r", "\n\n" that
// occurs, tried in that order; npos when none does.
std::size_t http_body_start(std::string_view answer);

// The number after the first word of the answer, as in "HTTP/1.0 200"; 0 when there is none.
int http_status_number(std::string_view answer);

// A directory answer: an HTTP answer gives its body only with status 200 and a header end;
// anything else is a body as a whole. An empty body counts as none (it would wipe the list).
struct DirectoryAnswer {
    bool usable = false;
    std::string body;
};
DirectoryAnswer judge_directory_answer(std::string_view answer);

// A version answer against the own version text: 1 differs, 0 the same, -20 a status other
// than 200, -21 no end of the headers.
int judge_version_answer(std::string_view answer, std::string_view own_version);

} // namespace quavern
