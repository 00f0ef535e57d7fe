#include "store/store.hpp"

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>
#include <set>
#include <unordered_map>

#include "json/json.hpp"
#include "platform/config_dir.hpp"
#include "platform/files.hpp"
#include "store/match.hpp"
#include "store/sqlite.hpp"
#include "text/case.hpp"

namespace nemta::store {
namespace {

using namespace std::chrono_literals;

// How long a statement waits for another instance's lock.
constexpr auto kBusyWait = 1000ms;

// The schema, step by step: step N brings a file from version N-1 to N.
// A step is never changed once released; a new one is added instead.
constexpr const char* kSteps[] = {
    // 1: the chat list, the heads of the chats opened and their messages.
    R"(CREATE TABLE meta(key TEXT PRIMARY KEY, value TEXT NOT NULL) WITHOUT ROWID;
       CREATE TABLE chats(id TEXT PRIMARY KEY, title TEXT NOT NULL, kind TEXT NOT NULL,
         peer_id TEXT NOT NULL, peer_username TEXT NOT NULL, preview TEXT NOT NULL,
         last_id TEXT NOT NULL, draft TEXT NOT NULL, last_ts INT NOT NULL,
         unread INT NOT NULL, flags INT NOT NULL) WITHOUT ROWID;
       CREATE TABLE heads(chat TEXT PRIMARY KEY, head TEXT NOT NULL, users TEXT NOT NULL,
         peer_read INT NOT NULL, start_id TEXT, opened INT NOT NULL) WITHOUT ROWID;
       CREATE TABLE messages(chat TEXT NOT NULL, id TEXT NOT NULL, ts INT NOT NULL,
         pos INT NOT NULL, linked INT NOT NULL, body TEXT NOT NULL,
         PRIMARY KEY(chat, id)) WITHOUT ROWID;
       CREATE INDEX messages_order ON messages(chat, ts, pos);)",
    // 2: where a chat stood in the list, to keep the service's order among
    // chats of the same time.
    "ALTER TABLE chats ADD COLUMN rank INT NOT NULL DEFAULT 0;",
    // 3: the messages' texts found by their words. Each message gets a key
    // that grows with its time (its second, then a count within it), so
    // that the index gives the newest first without sorting; the pages
    // stored before are dropped (they come again) rather than keyed anew.
    // The writes keep it (indexText): deleted and end-to-end messages are
    // not indexed, ё is indexed as е, which the tokenizer does not fold,
    // and the index holds no copy of the texts.
    R"(DROP TABLE messages;
       DELETE FROM heads;
       CREATE TABLE messages(chat TEXT NOT NULL, id TEXT NOT NULL, ts INT NOT NULL,
         pos INT NOT NULL, linked INT NOT NULL, body TEXT NOT NULL, fid INT NOT NULL,
         PRIMARY KEY(chat, id)) WITHOUT ROWID;
       CREATE INDEX messages_order ON messages(chat, ts, pos);
       CREATE UNIQUE INDEX messages_found ON messages(fid);
       CREATE VIRTUAL TABLE found USING fts5(text, content = '',
         tokenize = 'unicode61 remove_diacritics 2');)",
};
static_assert(std::size(kSteps) == Store::kVersion);

// The users a chat's pages named, kept as one value.
struct StoredUsers {
  std::map<std::string, User> Users;
  static constexpr auto jsonFields() {
    return std::array{json::field<&StoredUsers::Users>("users")};
  }
};

bool samePeer(const std::optional<Peer>& a, const std::optional<Peer>& b) {
  if (a.has_value() != b.has_value()) return false;
  return !a || (a->ID == b->ID && a->Username == b->Username && a->Online == b->Online);
}

bool sameChat(const Chat& a, const Chat& b) {
  return a.ID == b.ID && a.Title == b.Title && a.Kind == b.Kind && a.IsGroup == b.IsGroup &&
         samePeer(a.Peer, b.Peer) && a.Preview == b.Preview && a.LastID == b.LastID &&
         a.LastMine == b.LastMine && a.LastTS == b.LastTS && a.Unread == b.Unread &&
         a.Muted == b.Muted && a.Pinned == b.Pinned && a.Draft == b.Draft && a.CanSend == b.CanSend;
}

std::string filePath(const std::string& dir) {
  return (std::filesystem::path(dir) / kFileName).string();
}

std::string whyNot(const DbError& e) {
  switch (e.fault) {
    case Fault::kBusy:
      return "она занята другой nemta дольше секунды";
    case Fault::kReadOnly:
      return "её папка или файл только для чтения";
    case Fault::kFull:
      return "диск заполнен";
    default:
      return e.error.text();
  }
}

DbError damaged(std::string text) {
  return {Fault::kDamaged, Error(std::move(text))};
}

// A statement our schema should run that fails for no reason of the
// file's state: the tables are not ours.
DbError notOurs(const DbError& e) {
  return e.fault == Fault::kOther ? damaged(e.error.text()) : e;
}

// What SQLite keeps beside the file.
constexpr const char* kSideFiles[] = {"-wal", "-shm", "-journal"};

}  // namespace

struct Store::Impl {
  explicit Impl(Connection c) : db(std::move(c)) {}

  // A statement prepared once and kept, by its text's address.
  DbResult<Statement*> st(const char* sql) {
    if (auto at = prepared.find(sql); at != prepared.end()) return &at->second;
    DbResult<Statement> s = db.prepare(sql);
    if (!s) return std::unexpected(s.error());
    return &prepared.emplace(sql, std::move(*s)).first->second;
  }

  // A statement stepped to its first row, reset when it goes; empty when
  // the statement gave no row.
  class Row {
   public:
    explicit Row(Statement* s) : s_(s) {}
    Row(Row&& other) noexcept : s_(std::exchange(other.s_, nullptr)) {}
    Row& operator=(Row&&) = delete;
    ~Row() {
      if (s_ != nullptr) s_->reset();
    }
    explicit operator bool() const { return s_ != nullptr; }
    const Statement* operator->() const { return s_; }

   private:
    Statement* s_;
  };
  template <class... Binds>
  DbResult<Row> firstRow(const char* sql, const Binds&... binds) {
    DbResult<Statement*> s = st(sql);
    if (!s) return std::unexpected(s.error());
    int i = 0;
    ((*s)->bind(++i, binds), ...);
    DbResult<bool> row = (*s)->step();
    if (!row) return std::unexpected(row.error());
    if (!*row) {
      (*s)->reset();
      return Row(nullptr);
    }
    return Row(*s);
  }
  // The users a chat's pages named; none when it has no head.
  DbResult<StoredUsers> usersOf(std::string_view cid);

  // A failed write: the store is left alone for the rest of the run.
  bool fail(const DbError& e) {
    if (!working) return false;
    working = false;
    if (onFailure) onFailure("Сохранённая копия больше не пишется: " + whyNot(e));
    return false;
  }

  std::mutex mu;  // one call at a time, whatever thread asks
  Connection db;
  std::map<const char*, Statement> prepared;
  Bounds bounds;
  bool working = true;
  std::function<void(const std::string&)> onFailure;
  // The list the rows stand for, to compare the next with.
  std::shared_ptr<const PackedChats> last;
  std::uint64_t lastVersion = 0;
  std::optional<std::int64_t> total;  // messages in all, counted at the first page

  DbResult<void> upsertChat(const Chat& c, std::size_t rank);
  // The index: a message's words in, or out again (given as they went in).
  DbResult<void> index(std::int64_t key, const Message& m);
  DbResult<void> unindex(std::int64_t key, std::string_view body);
  // Out of the index, the messages a statement selects (key, body).
  DbResult<void> unindexRows(Statement& rows);
  DbResult<void> deleteChat(std::string_view id);
  DbResult<void> trimChat(const std::string& cid, std::int64_t excess);
  DbResult<void> keepBounds(const std::string& cid);
  DbResult<std::optional<MessagesResp>> page(const std::string& cid, const std::string& before,
                                             std::size_t limit);
};

namespace {

constexpr const char* kUpsertChat =
    "INSERT INTO chats(id, title, kind, peer_id, peer_username, preview, last_id, draft, "
    "last_ts, unread, flags, rank) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12) "
    "ON CONFLICT(id) DO UPDATE SET title = ?2, kind = ?3, peer_id = ?4, peer_username = ?5, "
    "preview = ?6, last_id = ?7, draft = ?8, last_ts = ?9, unread = ?10, flags = ?11, "
    "rank = ?12";
constexpr const char* kReadChats =
    "SELECT id, title, kind, peer_id, peer_username, preview, last_id, draft, last_ts, unread, "
    "flags, rank FROM chats";

// A chat's yes-or-no members, as the bits of one column.
constexpr std::int64_t kIsGroup = 1;
constexpr std::int64_t kHasPeer = 2;
constexpr std::int64_t kPeerOnline = 4;
constexpr std::int64_t kLastMine = 8;
constexpr std::int64_t kMuted = 16;
constexpr std::int64_t kPinned = 32;
constexpr std::int64_t kCanSend = 64;
constexpr const char* kDeleteChat = "DELETE FROM chats WHERE id = ?1";
constexpr const char* kDeleteHead = "DELETE FROM heads WHERE chat = ?1";
constexpr const char* kDeleteMessages = "DELETE FROM messages WHERE chat = ?1";
constexpr const char* kReadHead =
    "SELECT head, users, peer_read, start_id FROM heads WHERE chat = ?1";
constexpr const char* kWriteHead =
    "INSERT INTO heads(chat, head, users, peer_read, start_id, opened) "
    "VALUES(?1, ?2, ?3, ?4, ?5, ?6) ON CONFLICT(chat) DO UPDATE SET head = ?2, users = ?3, "
    "peer_read = ?4, start_id = coalesce(?5, start_id), opened = max(opened, ?6)";
constexpr const char* kNewest =
    "SELECT id, linked, body FROM messages WHERE chat = ?1 ORDER BY ts DESC, pos DESC LIMIT ?2";
constexpr const char* kMessageAt =
    "SELECT ts, pos, linked FROM messages WHERE chat = ?1 AND id = ?2";
constexpr const char* kBefore =
    "SELECT id, linked, body FROM messages WHERE chat = ?1 AND (ts < ?2 OR (ts = ?2 AND pos < "
    "?3)) ORDER BY ts DESC, pos DESC LIMIT ?4";
// A new message's key is the next free one of its second (?7: the
// second's first key); a message there already keeps its own.
constexpr const char* kUpsertMessage =
    "INSERT INTO messages(chat, id, ts, pos, linked, body, fid) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7) "
    "ON CONFLICT(chat, id) DO UPDATE SET ts = ?3, pos = ?4, linked = max(linked, ?5), body = ?6";
// A new message's key: the next free one of its second (?1, the second's
// first key).
constexpr const char* kNextKey =
    "SELECT coalesce(max(fid) + 1, ?1) FROM messages WHERE fid >= ?1 AND fid < ?1 + 1048576";
constexpr const char* kStoredAs = "SELECT fid, body FROM messages WHERE chat = ?1 AND id = ?2";
constexpr const char* kIndex = "INSERT INTO found(rowid, text) VALUES(?1, ?2)";
constexpr const char* kUnindex = "INSERT INTO found(found, rowid, text) VALUES('delete', ?1, ?2)";
constexpr const char* kOldestOf =
    "SELECT fid, body FROM messages WHERE chat = ?1 ORDER BY ts, pos LIMIT ?2";
constexpr const char* kAllOf = "SELECT fid, body FROM messages WHERE chat = ?1";
// The newest messages whose texts hold the words, newest first.
constexpr const char* kFind =
    "SELECT m.chat, m.id, m.body FROM found JOIN messages m ON m.fid = found.rowid "
    "WHERE found MATCH ?1 ORDER BY found.rowid DESC LIMIT ?2";
constexpr const char* kLink = "UPDATE messages SET linked = 1 WHERE chat = ?1 AND id = ?2";
constexpr const char* kFrom =
    "SELECT id, fid, body FROM messages WHERE chat = ?1 AND (ts > ?2 OR (ts = ?2 AND pos >= ?3))";
constexpr const char* kDeleteMessage = "DELETE FROM messages WHERE chat = ?1 AND id = ?2";
constexpr const char* kCountChat = "SELECT count(*) FROM messages WHERE chat = ?1";
constexpr const char* kTrimOldest =
    "DELETE FROM messages WHERE chat = ?1 AND id IN (SELECT id FROM messages WHERE chat = ?1 "
    "ORDER BY ts, pos LIMIT ?2)";
constexpr const char* kUnlinkOldest =
    "UPDATE messages SET linked = 0 WHERE chat = ?1 AND id = (SELECT id FROM messages WHERE "
    "chat = ?1 ORDER BY ts, pos LIMIT 1)";
constexpr const char* kForgetStart =
    "UPDATE heads SET start_id = NULL WHERE chat = ?1 AND start_id IS NOT NULL AND NOT EXISTS "
    "(SELECT 1 FROM messages WHERE chat = ?1 AND id = heads.start_id)";
constexpr const char* kLeastOpened =
    "SELECT chat, (SELECT count(*) FROM messages m WHERE m.chat = heads.chat) AS n FROM heads "
    "WHERE chat != ?1 AND n > 0 ORDER BY opened LIMIT 1";

// Opens the file and brings its schema up to date. `otherUser` is set
// when it holds another user's store.
DbResult<std::unique_ptr<Store::Impl>> openAt(const std::string& path, const std::string& user,
                                              bool& otherUser) {
  if (!platform::makePrivateFile(path)) {
    return std::unexpected(DbError{Fault::kReadOnly, Error("нельзя создать файл")});
  }
  DbResult<Connection> c = Connection::open(path, kBusyWait);
  if (!c) return std::unexpected(c.error());
  auto impl = std::make_unique<Store::Impl>(std::move(*c));
  Connection& db = impl->db;
  // The WAL and its index are made with the file's own owner-only mode.
  if (auto r = db.exec("PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL; "
                       "PRAGMA cache_size = -256; PRAGMA mmap_size = 0");
      !r) {
    return std::unexpected(r.error());
  }
  DbResult<std::int64_t> version = db.number("PRAGMA user_version");
  if (!version) return std::unexpected(version.error());
  if (*version > Store::kVersion) {
    return std::unexpected(DbError{Fault::kOther, Error("она от более новой версии nemta")});
  }
  if (*version == 0) {
    DbResult<std::int64_t> tables = db.number("SELECT count(*) FROM sqlite_schema");
    if (!tables) return std::unexpected(tables.error());
    if (*tables != 0) return std::unexpected(damaged("чужая база данных"));
  }
  for (std::int64_t step = *version; step < Store::kVersion; ++step) {
    DbResult<Transaction> t = Transaction::begin(db);
    if (!t) return std::unexpected(t.error());
    if (auto r = db.exec(kSteps[step]); !r) return std::unexpected(notOurs(r.error()));
    const std::string mark = "PRAGMA user_version = " + std::to_string(step + 1);
    if (auto r = db.exec(mark.c_str()); !r) return std::unexpected(r.error());
    if (auto r = t->commit(); !r) return std::unexpected(r.error());
  }
  // A file with our version but not our tables is another program's.
  for (const char* sql : {kUpsertChat, kReadChats, kWriteHead, kUpsertMessage, kBefore}) {
    if (auto s = impl->st(sql); !s) return std::unexpected(notOurs(s.error()));
  }
  DbResult<Statement> owner = db.prepare("SELECT value FROM meta WHERE key = 'user'");
  if (!owner) return std::unexpected(owner.error());
  DbResult<bool> row = owner->step();
  if (!row) return std::unexpected(row.error());
  if (*row) {
    if (owner->text(0) != user) {
      otherUser = true;
      return std::unexpected(DbError{Fault::kOther, Error("другой пользователь")});
    }
  } else {
    DbResult<Statement> put = db.prepare("INSERT INTO meta(key, value) VALUES('user', ?1)");
    if (!put) return std::unexpected(put.error());
    if (auto r = put->bind(1, user).run(); !r) return std::unexpected(r.error());
  }
  return impl;
}

}  // namespace

std::string storeDir() {
  if (const char* off = std::getenv("NEMTA_CACHE");
      off != nullptr && std::string_view(off) == "off")
    return {};
  std::filesystem::path dir = platform::userCacheDir();
  if (dir.empty()) {
    const std::string home = platform::homeDir();
    if (home.empty()) return {};
    dir = std::filesystem::path(home) / ".cache";
  }
  return (dir / "nemta").lexically_normal().string();
}

void removeStore(const std::string& dir) {
  if (dir.empty()) return;
  const std::string path = filePath(dir);
  (void)platform::removeFile(path);
  (void)platform::removeFile(path + ".damaged");
  for (const char* end : kSideFiles)
    (void)platform::removeFile(path + end);
}

Opened Store::open(const std::string& dir, const std::string& userID, Bounds bounds) {
  Opened out;
  if (dir.empty() || userID.empty()) return out;
  if (!platform::makeDirs(dir)) {
    out.note = "Сохранённая копия недоступна: нельзя создать папку — работаю без неё";
    return out;
  }
  const std::string path = filePath(dir);
  for (int attempt = 0; attempt < 3; ++attempt) {
    bool otherUser = false;
    DbResult<std::unique_ptr<Impl>> impl = openAt(path, userID, otherUser);
    if (impl) {
      (*impl)->bounds = bounds;
      out.store.reset(new Store(std::move(*impl)));
      return out;
    }
    if (otherUser) {
      // Another user's copy is never shown, nor kept past this sign-in.
      removeStore(dir);
      continue;
    }
    if (impl.error().fault == Fault::kDamaged && attempt == 0) {
      (void)platform::renameFile(path, path + ".damaged");
      for (const char* end : kSideFiles)
        (void)platform::removeFile(path + end);
      out.note = "Сохранённая копия была повреждена: отложена в " + std::string(kFileName) +
                 ".damaged, собираю заново";
      continue;
    }
    out.note = "Сохранённая копия недоступна: " + whyNot(impl.error()) + " — работаю без неё";
    return out;
  }
  return out;
}

Store::Store(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Store::~Store() = default;

void Store::close() {
  std::lock_guard lock(impl_->mu);
  impl_->working = false;
  impl_->prepared.clear();
  impl_->db.close();
}

bool Store::working() const {
  std::lock_guard lock(impl_->mu);
  return impl_->working;
}

void Store::setOnFailure(std::function<void(const std::string&)> f) {
  std::lock_guard lock(impl_->mu);
  impl_->onFailure = std::move(f);
}

std::optional<PackedChats> Store::chats() {
  std::lock_guard lock(impl_->mu);
  Impl& s = *impl_;
  if (!s.working) return std::nullopt;
  DbResult<Statement*> st = s.st(kReadChats);
  if (!st) return s.fail(st.error()), std::nullopt;
  Statement& q = **st;
  // Read in the file's order and put in the service's here: SQLite would
  // sort whole rows within its small cache, spilling to a file.
  PackedChats read;
  struct Place {
    bool pinned;
    std::int64_t lastTS;
    std::int64_t rank;
    std::uint32_t at;
  };
  std::vector<Place> order;
  Chat c;
  for (;;) {
    DbResult<bool> row = q.step();
    if (!row) {
      q.reset();
      s.fail(row.error());
      return std::nullopt;
    }
    if (!*row) break;
    const std::int64_t flags = q.integer(10);
    c.ID = q.text(0);
    c.Title = q.text(1);
    c.Kind = q.text(2);
    if ((flags & kHasPeer) != 0) {
      c.Peer = Peer{std::string(q.text(3)), std::string(q.text(4)), (flags & kPeerOnline) != 0};
    } else {
      c.Peer.reset();
    }
    c.Preview = q.text(5);
    c.LastID = q.text(6);
    c.Draft = q.text(7);
    c.LastTS = q.integer(8);
    c.Unread = q.integer(9);
    c.IsGroup = (flags & kIsGroup) != 0;
    c.LastMine = (flags & kLastMine) != 0;
    c.Muted = (flags & kMuted) != 0;
    c.Pinned = (flags & kPinned) != 0;
    c.CanSend = (flags & kCanSend) != 0;
    order.push_back({c.Pinned, c.LastTS, q.integer(11), static_cast<std::uint32_t>(read.size())});
    read.push_back(c);
  }
  q.reset();
  std::sort(order.begin(), order.end(), [](const Place& a, const Place& b) {
    if (a.pinned != b.pinned) return a.pinned;
    if (a.lastTS != b.lastTS) return a.lastTS > b.lastTS;
    return a.rank < b.rank;
  });
  PackedChats out;
  for (const Place& p : order)
    out.appendFrom(read, p.at);
  out.shrink_to_fit();
  s.last = std::make_shared<const PackedChats>(out);
  s.lastVersion = 0;
  if (out.empty()) return std::nullopt;
  return out;
}

DbResult<void> Store::Impl::upsertChat(const Chat& c, std::size_t rank) {
  DbResult<Statement*> st = this->st(kUpsertChat);
  if (!st) return std::unexpected(st.error());
  Statement& q = **st;
  const std::int64_t flags = (c.IsGroup ? kIsGroup : 0) | (c.Peer ? kHasPeer : 0) |
                             (c.Peer && c.Peer->Online ? kPeerOnline : 0) |
                             (c.LastMine ? kLastMine : 0) | (c.Muted ? kMuted : 0) |
                             (c.Pinned ? kPinned : 0) | (c.CanSend ? kCanSend : 0);
  q.bind(1, c.ID).bind(2, c.Title).bind(3, c.Kind);
  q.bind(4, c.Peer ? std::string_view(c.Peer->ID) : "");
  q.bind(5, c.Peer ? std::string_view(c.Peer->Username) : "");
  q.bind(6, c.Preview).bind(7, c.LastID).bind(8, c.Draft).bind(9, c.LastTS).bind(10, c.Unread);
  q.bind(11, flags).bind(12, static_cast<std::int64_t>(rank));
  return q.run();
}

namespace {

// What the index holds of a message: its text with ё as е; nothing of a
// deleted or end-to-end one.
std::optional<std::string> indexText(const Message& m) {
  if (m.Deleted || m.E2E) return std::nullopt;
  return text::yoAsYe(m.Text);
}

}  // namespace

DbResult<StoredUsers> Store::Impl::usersOf(std::string_view cid) {
  DbResult<Row> head = firstRow(kReadHead, cid);
  if (!head) return std::unexpected(head.error());
  StoredUsers users;
  if (*head) (void)json::decode((*head)->text(1), users);
  return users;
}

DbResult<void> Store::Impl::index(std::int64_t key, const Message& m) {
  const std::optional<std::string> text = indexText(m);
  if (!text) return {};
  DbResult<Statement*> st = this->st(kIndex);
  if (!st) return std::unexpected(st.error());
  return (*st)->bind(1, key).bind(2, *text).run();
}

DbResult<void> Store::Impl::unindex(std::int64_t key, std::string_view body) {
  Message m;
  // A body that does not read leaves its words behind: found, they lead to
  // no message.
  if (!json::decode(body, m)) return {};
  const std::optional<std::string> text = indexText(m);
  if (!text) return {};
  DbResult<Statement*> st = this->st(kUnindex);
  if (!st) return std::unexpected(st.error());
  return (*st)->bind(1, key).bind(2, *text).run();
}

DbResult<void> Store::Impl::unindexRows(Statement& rows) {
  std::vector<std::pair<std::int64_t, std::string>> gone;
  for (;;) {
    DbResult<bool> row = rows.step();
    if (!row) return std::unexpected(row.error());
    if (!*row) break;
    gone.emplace_back(rows.integer(0), rows.text(1));
  }
  rows.reset();
  for (const auto& [key, body] : gone) {
    if (auto r = unindex(key, body); !r) return r;
  }
  return {};
}

DbResult<void> Store::Impl::deleteChat(std::string_view id) {
  DbResult<Statement*> all = st(kAllOf);
  if (!all) return std::unexpected(all.error());
  (*all)->bind(1, id);
  if (auto r = unindexRows(**all); !r) return r;
  for (const char* sql : {kDeleteChat, kDeleteHead, kDeleteMessages}) {
    DbResult<Statement*> st = this->st(sql);
    if (!st) return std::unexpected(st.error());
    if (auto r = (*st)->bind(1, id).run(); !r) return r;
    if (sql == kDeleteMessages && total) *total -= db.changes();
  }
  return {};
}

bool Store::writeChats(const ChatList& list) {
  std::lock_guard lock(impl_->mu);
  Impl& s = *impl_;
  rowsWritten_ = 0;
  if (!s.working || !list.chats) return false;
  const PackedChats& now = *list.chats;
  std::vector<std::size_t> changed;
  std::vector<std::string> gone;
  if (s.last && list.change.compared() && list.change.base == s.lastVersion &&
      list.change.from.size() == now.size()) {
    // The reader compared it with the list written last: its report says
    // which rows differ.
    std::vector<bool> stays(s.last->size(), false);
    for (std::size_t i = 0; i < now.size(); ++i) {
      const std::uint32_t from = list.change.from[i];
      if (from == ChatsChange::kChanged || from >= stays.size()) {
        changed.push_back(i);
      } else {
        stays[from] = true;
      }
    }
    for (std::size_t j = 0; j < stays.size(); ++j) {
      if (!stays[j]) gone.emplace_back(s.last->id(j));
    }
    // A chat that changed keeps its id: it has not gone.
    std::set<std::string_view> kept;
    for (const std::size_t i : changed)
      kept.insert(now.id(i));
    std::erase_if(gone, [&](const std::string& id) { return kept.contains(id); });
  } else if (s.last) {
    // A list in between was never written: compared here, by id.
    std::unordered_map<std::string_view, std::size_t> before;
    before.reserve(s.last->size());
    for (std::size_t j = 0; j < s.last->size(); ++j)
      before.emplace(s.last->id(j), j);
    for (std::size_t i = 0; i < now.size(); ++i) {
      const auto at = before.find(now.id(i));
      if (at == before.end()) {
        changed.push_back(i);
        continue;
      }
      if (!sameChat(s.last->at(at->second), now.at(i))) changed.push_back(i);
      before.erase(at);
    }
    for (const auto& [id, j] : before)
      gone.emplace_back(id);
  } else {
    // Nothing known of the rows: all of them, afresh.
    if (auto r = s.db.exec("DELETE FROM chats"); !r) return s.fail(r.error());
    for (std::size_t i = 0; i < now.size(); ++i)
      changed.push_back(i);
  }
  DbResult<Transaction> t = Transaction::begin(s.db);
  if (!t) return s.fail(t.error());
  for (const std::size_t i : changed) {
    if (auto r = s.upsertChat(now.at(i), i); !r) return s.fail(r.error());
  }
  for (const std::string& id : gone) {
    if (auto r = s.deleteChat(id); !r) return s.fail(r.error());
  }
  if (auto r = t->commit(); !r) return s.fail(r.error());
  rowsWritten_ = changed.size() + gone.size();
  s.last = list.chats;
  s.lastVersion = list.version;
  return true;
}

DbResult<std::optional<MessagesResp>> Store::Impl::page(const std::string& cid,
                                                        const std::string& before,
                                                        std::size_t limit) {
  MessagesResp out;
  bool startKnown = false;
  std::string start;
  {
    DbResult<Row> h = firstRow(kReadHead, cid);
    if (!h) return std::unexpected(h.error());
    if (!*h) return std::nullopt;
    StoredUsers users;
    if (!json::decode((*h)->text(0), out.Chat) || !json::decode((*h)->text(1), users)) {
      return std::unexpected(damaged("запись чата не читается"));
    }
    out.Users = std::move(users.Users);
    out.PeerRead = (*h)->integer(2);
    startKnown = !(*h)->isNull(3);
    start = (*h)->text(3);
  }

  bool linked = true;  // the newest page has nothing newer to follow
  DbResult<Statement*> rows = nullptr;
  if (before.empty()) {
    rows = st(kNewest);
    if (!rows) return std::unexpected(rows.error());
    (*rows)->bind(1, cid).bind(2, static_cast<std::int64_t>(limit));
  } else {
    if (startKnown && before == start) {
      out.HasMore = false;  // nothing comes before the chat's first message
      return out;
    }
    std::int64_t ts = 0;
    std::int64_t pos = 0;
    {
      DbResult<Row> at = firstRow(kMessageAt, cid, before);
      if (!at) return std::unexpected(at.error());
      // What comes before it was never stored.
      if (!*at || (*at)->integer(2) == 0) return std::nullopt;
      ts = (*at)->integer(0);
      pos = (*at)->integer(1);
    }
    rows = st(kBefore);
    if (!rows) return std::unexpected(rows.error());
    (*rows)->bind(1, cid).bind(2, ts).bind(3, pos).bind(4, static_cast<std::int64_t>(limit));
  }
  Statement& q = **rows;
  std::vector<Message> newestFirst;
  for (;;) {
    DbResult<bool> r = q.step();
    if (!r) return std::unexpected(r.error());
    if (!*r || !linked) break;
    Message m;
    if (!json::decode(q.text(2), m)) {
      q.reset();
      return std::unexpected(damaged("сообщение не читается"));
    }
    m.ID = q.text(0);
    linked = q.integer(1) != 0;
    newestFirst.push_back(std::move(m));
  }
  q.reset();
  if (!before.empty() && newestFirst.empty()) return std::nullopt;
  out.HasMore = newestFirst.empty() ? false : !(startKnown && newestFirst.back().ID == start);
  out.Messages.assign(std::make_move_iterator(newestFirst.rbegin()),
                      std::make_move_iterator(newestFirst.rend()));
  return out;
}

std::optional<MessagesResp> Store::latest(const std::string& cid, std::size_t limit) {
  std::lock_guard lock(impl_->mu);
  if (!impl_->working) return std::nullopt;
  auto r = impl_->page(cid, "", limit);
  if (!r) return impl_->fail(r.error()), std::nullopt;
  return std::move(*r);
}

std::optional<MessagesResp> Store::older(const std::string& cid, const std::string& before,
                                         std::size_t limit) {
  std::lock_guard lock(impl_->mu);
  if (!impl_->working || before.empty()) return std::nullopt;
  auto r = impl_->page(cid, before, limit);
  if (!r) return impl_->fail(r.error()), std::nullopt;
  return std::move(*r);
}

DbResult<void> Store::Impl::trimChat(const std::string& cid, std::int64_t excess) {
  DbResult<Statement*> oldest = st(kOldestOf);
  if (!oldest) return std::unexpected(oldest.error());
  (*oldest)->bind(1, cid).bind(2, excess);
  if (auto r = unindexRows(**oldest); !r) return r;
  DbResult<Statement*> trim = st(kTrimOldest);
  if (!trim) return std::unexpected(trim.error());
  if (auto r = (*trim)->bind(1, cid).bind(2, excess).run(); !r) return r;
  if (total) *total -= db.changes();
  // The oldest left has lost what came before it; and the chat's first
  // message may be gone.
  for (const char* sql : {kUnlinkOldest, kForgetStart}) {
    DbResult<Statement*> s = st(sql);
    if (!s) return std::unexpected(s.error());
    if (auto r = (*s)->bind(1, cid).run(); !r) return r;
  }
  return {};
}

DbResult<void> Store::Impl::keepBounds(const std::string& cid) {
  std::int64_t n = 0;
  {
    DbResult<Row> count = firstRow(kCountChat, cid);
    if (!count) return std::unexpected(count.error());
    if (*count) n = (*count)->integer(0);
  }
  const auto perChat = static_cast<std::int64_t>(bounds.perChat);
  if (n > perChat) {
    if (auto r = trimChat(cid, n - perChat); !r) return r;
  }
  if (!total) {
    DbResult<std::int64_t> all = db.number("SELECT count(*) FROM messages");
    if (!all) return std::unexpected(all.error());
    total = *all;
  }
  // The oldest pages of the chats opened longest ago go first.
  const auto cap = static_cast<std::int64_t>(bounds.total);
  while (*total > cap) {
    std::string other;
    std::int64_t has = 0;
    {
      DbResult<Row> least = firstRow(kLeastOpened, cid);
      if (!least) return std::unexpected(least.error());
      if (*least) {
        other = (*least)->text(0);
        has = (*least)->integer(1);
      }
    }
    if (other.empty()) {
      // Only this chat is left to give.
      if (auto r = trimChat(cid, *total - cap); !r) return r;
      break;
    }
    if (auto r = trimChat(other, std::min(has, *total - cap)); !r) return r;
  }
  return {};
}

bool Store::writePage(const std::string& cid, const MessagesResp& page, const std::string& before) {
  std::lock_guard lock(impl_->mu);
  Impl& s = *impl_;
  if (!s.working) return false;
  DbResult<Transaction> t = Transaction::begin(s.db);
  if (!t) return s.fail(t.error());
  // The users the chat's pages named so far, with this page's.
  DbResult<StoredUsers> users = s.usersOf(cid);
  if (!users) return s.fail(users.error());
  std::optional<std::string> start;
  for (const auto& [id, u] : page.Users)
    users->Users[id] = u;
  if (!page.HasMore) {
    // The chat's first message, or, for an empty page before a message,
    // that one.
    if (!page.Messages.empty()) {
      start = page.Messages.front().ID;
    } else if (!before.empty()) {
      start = before;
    }
  }
  {
    DbResult<Statement*> put = s.st(kWriteHead);
    if (!put) return s.fail(put.error());
    Statement& p = **put;
    p.bind(1, cid).bind(2, json::encode(page.Chat)).bind(3, json::encode(*users));
    p.bind(4, page.PeerRead);
    if (start) {
      p.bind(5, *start);
    } else {
      p.bindNull(5);
    }
    // When it was last opened, to know which chats gave up their oldest
    // pages first.
    const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::system_clock::now().time_since_epoch());
    p.bind(6, before.empty() ? static_cast<std::int64_t>(now.count()) : std::int64_t{0});
    if (auto r = p.run(); !r) return s.fail(r.error());
  }
  if (before.empty()) {
    // The newest page stands for everything from its first message on:
    // what the store holds there and the page does not was deleted.
    std::set<std::string_view> ids;
    for (const Message& m : page.Messages)
      ids.insert(m.ID);
    struct Stale {
      std::string id;
      std::int64_t key;
      std::string body;
    };
    std::vector<Stale> stale;
    DbResult<Statement*> from = s.st(kFrom);
    if (!from) return s.fail(from.error());
    Statement& f = **from;
    f.bind(1, cid);
    f.bind(2, page.Messages.empty() ? INT64_MIN : page.Messages.front().TS).bind(3, 0);
    for (;;) {
      DbResult<bool> row = f.step();
      if (!row) return s.fail(row.error());
      if (!*row) break;
      if (!ids.contains(f.text(0))) {
        stale.push_back({std::string(f.text(0)), f.integer(1), std::string(f.text(2))});
      }
    }
    f.reset();
    DbResult<Statement*> del = s.st(kDeleteMessage);
    if (!del) return s.fail(del.error());
    for (const Stale& gone : stale) {
      if (auto r = s.unindex(gone.key, gone.body); !r) return s.fail(r.error());
      if (auto r = (*del)->bind(1, cid).bind(2, gone.id).run(); !r) return s.fail(r.error());
      if (s.total) *s.total -= s.db.changes();
    }
  }
  DbResult<Statement*> put = s.st(kUpsertMessage);
  if (!put) return s.fail(put.error());
  for (std::size_t i = 0; i < page.Messages.size(); ++i) {
    const Message& m = page.Messages[i];
    Message body = m;
    body.ID.clear();  // kept in its own column
    // A message stored before keeps its key; its old words leave the index.
    std::optional<std::pair<std::int64_t, std::string>> was;
    {
      DbResult<Impl::Row> known = s.firstRow(kStoredAs, cid, m.ID);
      if (!known) return s.fail(known.error());
      if (*known) was.emplace((*known)->integer(0), (*known)->text(1));
    }
    std::int64_t key = 0;
    if (was) {
      key = was->first;
      if (auto r = s.unindex(key, was->second); !r) return s.fail(r.error());
    } else {
      if (s.total) ++*s.total;
      // Times outside what a key can hold are kept apart at the ends.
      constexpr std::int64_t kLastSecond = (std::int64_t{1} << 42) - 1;
      DbResult<Impl::Row> next =
          s.firstRow(kNextKey, std::clamp<std::int64_t>(m.TS, 0, kLastSecond) * 1048576);
      if (!next) return s.fail(next.error());
      key = (*next)->integer(0);  // an aggregate: always a row
    }
    Statement& p = **put;
    p.bind(1, cid).bind(2, m.ID).bind(3, m.TS).bind(4, static_cast<std::int64_t>(i));
    // Within a page each message follows the one before it.
    p.bind(5, std::int64_t{i > 0}).bind(6, json::encode(body)).bind(7, key);
    if (auto r = p.run(); !r) return s.fail(r.error());
    if (auto r = s.index(key, m); !r) return s.fail(r.error());
  }
  if (!before.empty() && !page.Messages.empty()) {
    // The page ends just before the message it was asked before.
    DbResult<Statement*> link = s.st(kLink);
    if (!link) return s.fail(link.error());
    if (auto r = (*link)->bind(1, cid).bind(2, before).run(); !r) return s.fail(r.error());
  }
  if (auto r = s.keepBounds(cid); !r) return s.fail(r.error());
  if (auto r = t->commit(); !r) return s.fail(r.error());
  return true;
}

std::vector<Store::Found> Store::find(std::string_view text, std::size_t limit) {
  std::lock_guard lock(impl_->mu);
  Impl& s = *impl_;
  std::vector<Found> out;
  const std::string query = matchQuery(text);
  if (!s.working || query.empty()) return out;
  DbResult<Statement*> st = s.st(kFind);
  if (!st) return s.fail(st.error()), out;
  Statement& q = **st;
  q.bind(1, query).bind(2, static_cast<std::int64_t>(limit));
  std::map<std::string, StoredUsers, std::less<>> users;
  for (;;) {
    DbResult<bool> row = q.step();
    if (!row) {
      q.reset();
      s.fail(row.error());
      return {};
    }
    if (!*row) break;
    Found f;
    f.cid = q.text(0);
    if (!json::decode(q.text(2), f.message)) continue;
    f.message.ID = q.text(1);
    out.push_back(std::move(f));
  }
  q.reset();
  // Each chat's users read once, for the senders' names.
  for (Found& f : out) {
    auto at = users.find(f.cid);
    if (at == users.end()) {
      DbResult<StoredUsers> u = s.usersOf(f.cid);
      at = users.emplace(f.cid, u ? std::move(*u) : StoredUsers{}).first;
    }
    if (const auto who = at->second.Users.find(f.message.SenderID); who != at->second.Users.end())
      f.sender = who->second.Name;
  }
  return out;
}

std::int64_t Store::messageCount() {
  std::lock_guard lock(impl_->mu);
  if (!impl_->working) return -1;
  DbResult<std::int64_t> n = impl_->db.number("SELECT count(*) FROM messages");
  return n ? *n : -1;
}

}  // namespace nemta::store
