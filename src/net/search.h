#pragma once
// Search requests and the result table shown in tr_search.
#include <string>

namespace quavern {

struct App;
struct MessageTokens;
struct SearchResult;

void search_result(App& app, const MessageTokens& t); // message 201
// A 201's fields; false when it names no file or no user (it could never be asked for).
bool read_search_result(const MessageTokens& t, SearchResult& r);
void search_end(App& app);   // message 202
void search_abort(App& app); // the connection went away
void register_search_handlers(App& app);

// The Find It! button: reads the form and sends message 200.
void start_search(App& app);
// Message 200's text; combo values are positions with 0 for the blank item.
std::string build_search_request(const std::string& artist, const std::string& title, int max,
                                 int conn_op, int conn, int bitrate_op, int bitrate);

// Sorting by one of the seven columns (0 Filename .. 6 Connect) and the tree rows.
int compare_results(const SearchResult& a, const SearchResult& b, int column);
void sort_and_show_results(App& app);
void set_search_sort(App& app, int column); // header button
std::string search_row_text(const SearchResult& r);
void clear_search_results(App& app); // the menu's Clear Results

} // namespace quavern
