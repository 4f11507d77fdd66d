// Directory and version answers over arbitrary bytes: the verdicts stay in their ranges and a
// body is always a part of the answer.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "net/http_answer.h"

using namespace quavern;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view answer(reinterpret_cast<const char*>(data), size);
    std::size_t start = http_body_start(answer);
    if (start != std::string_view::npos && start > answer.size()) std::abort();
    http_status_number(answer);
    DirectoryAnswer d = judge_directory_answer(answer);
    if (d.usable == d.body.empty() || d.body.size() > answer.size()) std::abort();
    if (d.usable && answer.find(d.body) == std::string_view::npos) std::abort();
    int verdict = judge_version_answer(answer, "Quavern 1.0");
    if (verdict != 0 && verdict != 1 && verdict != -20 && verdict != -21) std::abort();
    return 0;
}
