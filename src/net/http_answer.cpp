/*
 * Builds the fixed GET request and reads raw HTTP answers without a full parser. http_body_start
 * finds the end of the headers by trying four separators, and http_status_number reads the number
 * after the first word. judge_directory_answer takes a non-HTTP answer as the body itself, and
 * judge_version_answer compares the trimmed body with the caller's version text.
 */
#include "net/http_answer.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <climits>

namespace quavern {

std::string http_get_request(std::string_view path) {
    // The Host header is always localhost, whatever server the request goes to.
    return "GET " + std::string(path) +
           " HTTP/1.0\r\nAccept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, */*\r\n"
           "Accept-Language: en-us,fr;q=0.5\r\nAccept-Encoding: gzip, deflate\r\n"
           "User-Agent: Mozilla/4.0 (compatible; MSIE 5.0; Windows 98)\r\nHost: localhost\r\n\r\n";
}

namespace {

bool space(char c) {
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

// Trailing line ends (and, for the version text, zero bytes) are not part of the text.
std::string_view trim_end(std::string_view text, std::string_view strip) {
    // Strips only from the end any byte found in strip; "abc\r\n\n" with "\r\n" gives "abc".
    while (!text.empty() && strip.find(text.back()) != std::string_view::npos)
        text.remove_suffix(1);
    return text;
}

} // namespace

std::size_t http_body_start(std::string_view answer) {
    // Each mark is searched over the whole answer before the next one is tried, so in
    // "a\n\nb\r\n\r\nc" the body starts at "c", although "\n\n" comes first.
    for (std::string_view mark : {"\r\n\r\n", "\n\r\n\r", "\r\r", "\n\n"})
        if (std::size_t at = answer.find(mark); at != std::string_view::npos)
            return at + mark.size();
    return std::string_view::npos;
}

int http_status_number(std::string_view answer) {
    // Skips spaces, the first word and more spaces, then reads an optional sign and digits:
    // "HTTP/1.0 200 OK" gives 200, and "HTTP/1.0 OK" gives 0.
    std::size_t i = 0, n = answer.size();
    while (i < n && space(answer[i]))
        ++i;
    while (i < n && !space(answer[i]))
        ++i;
    while (i < n && space(answer[i]))
        ++i;
    bool negative = i < n && answer[i] == '-';
    if (i < n && (answer[i] == '-' || answer[i] == '+')) ++i;
    long long value = 0;
    while (i < n && std::isdigit(static_cast<unsigned char>(answer[i]))) {
        // The value stops growing at INT_MAX, so a long run of digits cannot overflow.
        value = std::min<long long>(value * 10 + (answer[i] - '0'), INT_MAX);
        ++i;
    }
    return int(negative ? -value : value);
}

DirectoryAnswer judge_directory_answer(std::string_view answer) {
    DirectoryAnswer out;
    // Only an answer starting with "HTTP/1.", in any letter case, is read as HTTP; anything else
    // is kept whole as the body, untrimmed.
    if (answer.size() >= 7 && strncasecmp(answer.data(), "HTTP/1.", 7) == 0) {
        std::size_t start = http_body_start(answer);
        if (http_status_number(answer) != 200 || start == std::string_view::npos) return out;
        answer = trim_end(answer.substr(start), "\r\n");
    }
    out.body = std::string(answer);
    out.usable = !out.body.empty();
    return out;
}

int judge_version_answer(std::string_view answer, std::string_view own_version) {
    // The status is checked first, so a non-200 answer gives -20 even when it has no end of
    // headers.
    if (http_status_number(answer) != 200) return -20;
    std::size_t start = http_body_start(answer);
    if (start == std::string_view::npos) return -21;
    // The view is built with an explicit length of three, since a plain literal would end at the
    // zero byte.
    std::string_view body = trim_end(answer.substr(start), std::string_view("\r\n\0", 3));
    return body == own_version ? 0 : 1;
}

} // namespace quavern
