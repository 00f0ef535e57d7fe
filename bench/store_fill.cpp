// Fills a user's local store with 200 000 stored messages in 100 chats, for
// measuring the whole program over a full store: store_fill DIR USER_ID.
#include <cstdio>

#include "stored_messages.hpp"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: store_fill DIR USER_ID\n");
    return 2;
  }
  const nemta::store::Opened opened = nemta::store::Store::open(argv[1], argv[2]);
  if (!opened.store) {
    std::fprintf(stderr, "store_fill: %s\n", opened.note.c_str());
    return 1;
  }
  nemta::bench::storeTwoHundredThousand(*opened.store);
  std::printf("%lld messages stored\n", static_cast<long long>(opened.store->messageCount()));
  return 0;
}
