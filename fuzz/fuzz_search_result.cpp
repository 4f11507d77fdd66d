// Search result messages over arbitrary payloads (one per line), then the end message:
// the table stays within 1000, the link speed in range, and every result gets its row.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "net/search.h"
#include "net/wire.h"
#include "support/fixture.h"

using namespace quavern;
using namespace quavern::test;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static AppFixture* f = new AppFixture;
    App& app = f->app;
    app.search = SearchState{};
    f->view.trees.clear();
    app.nap.searching = true;
    std::string text(reinterpret_cast<const char*>(data), size);
    app.settings.search_sort = size ? std::uint32_t(data[0] % 9) : 0; // 7, 8: out of range
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        search_result(app, tokenize(text.substr(start, end - start)));
        start = end + 1;
    }
    search_end(app);
    const auto& results = app.search.results;
    if (results.size() > 1000 || f->view.trees["tr_search"].size() != results.size()) std::abort();
    for (const auto& r : results)
        // Sizes and lengths are read as the server wrote them, sign included; the link speed
        // indexes a table and must stay in it.
        if (!r || r->link_speed < 0 || r->link_speed > 10 || r->filename.empty() || r->user.empty())
            std::abort();
    for (int column = 0; column < 7; ++column)
        set_search_sort(app, column);
    return 0;
}
