// libFuzzer target: any text typed into the find line is words, never the
// word index's query syntax: the query made of it is one the index takes
// (an error there would turn the store off for the rest of the run), over
// an index made as the store makes it.
#include <sqlite3.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "store/match.hpp"

namespace {

sqlite3* db() {
  static sqlite3* d = [] {
    sqlite3* out = nullptr;
    if (sqlite3_open(":memory:", &out) != SQLITE_OK) std::abort();
    const char* made =
        "CREATE VIRTUAL TABLE found USING fts5(text, content = '',"
        "  tokenize = 'unicode61 remove_diacritics 2');"
        "INSERT INTO found(rowid, text) VALUES (1, 'Привет, мир'),"
        "  (2, 'елка \"в\" (лесу) * NEAR AND OR NOT'), (3, 'a-b c:d ^e f+g'),"
        "  (4, 'встреча завтра 1000.');";
    if (sqlite3_exec(out, made, nullptr, nullptr, nullptr) != SQLITE_OK) std::abort();
    return out;
  }();
  return d;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string query =
      nemta::store::matchQuery(std::string_view(reinterpret_cast<const char*>(data), size));
  if (query.empty()) return 0;  // no word: the store asks nothing
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db(), "SELECT rowid FROM found WHERE found MATCH ?1 LIMIT 10", -1, &st,
                         nullptr) != SQLITE_OK) {
    std::abort();
  }
  sqlite3_bind_text(st, 1, query.data(), static_cast<int>(query.size()), SQLITE_STATIC);
  int rc;
  while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
  }
  sqlite3_finalize(st);
  if (rc != SQLITE_DONE) std::abort();
  return 0;
}
