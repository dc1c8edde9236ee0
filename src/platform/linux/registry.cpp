// The registry as one SQLite database per user. Keys and value names are stored as
// written and, beside them, in Unicode lower case, which is what they are looked up
// by. The database is in WAL mode with a busy timeout and every write is one
// transaction, so launchers of two client folders can write at the same time.
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>
#include <cstdlib>
#include <vector>

#include "base/filepath.h"
#include "base/fmt.h"
#include "platform/dirs.h"
#include "platform/files.h"
#include "platform/instance.h"
#include "platform/registry.h"

namespace vxo::platform::registry {
namespace {

constexpr int kBusyTimeoutMs = 5000;

constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS keys (
  id INTEGER PRIMARY KEY,
  path TEXT NOT NULL,
  folded TEXT NOT NULL UNIQUE
);
CREATE TABLE IF NOT EXISTS vals (
  key INTEGER NOT NULL REFERENCES keys(id),
  name TEXT NOT NULL,
  folded TEXT NOT NULL,
  type INTEGER NOT NULL,
  data BLOB NOT NULL,
  PRIMARY KEY (key, folded)
) WITHOUT ROWID;
PRAGMA user_version = 1;
)sql";

struct CloseDb {
  void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using Db = std::unique_ptr<sqlite3, CloseDb>;

// SQLite's message for the last failure, after what was being done when given.
Error sqlError(sqlite3* db, std::string_view what = {}) {
  return Error(what.empty() ? std::string(sqlite3_errmsg(db)) : Sprintf("%s: %s", what, sqlite3_errmsg(db)));
}

// One prepared statement, finalized on every way out.
class Stmt {
 public:
  static Result<Stmt> Prepare(sqlite3* db, std::string_view sql, std::string_view what = {}) {
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &s, nullptr) != SQLITE_OK) {
      sqlite3_finalize(s);
      return Fail(sqlError(db, what));
    }
    return Stmt(db, s, what);
  }
  Stmt(Stmt&& o) noexcept : db_(o.db_), s_(std::exchange(o.s_, nullptr)), what_(o.what_) {}
  Stmt& operator=(Stmt&&) = delete;
  ~Stmt() { sqlite3_finalize(s_); }

  Stmt& Text(int i, std::string_view v) {
    sqlite3_bind_text(s_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
    return *this;
  }
  Stmt& Blob(int i, std::string_view v) {
    // A null pointer would bind NULL, not an empty blob.
    if (v.empty()) sqlite3_bind_zeroblob(s_, i, 0);
    else sqlite3_bind_blob(s_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
    return *this;
  }
  Stmt& Int(int i, int64_t v) {
    sqlite3_bind_int64(s_, i, v);
    return *this;
  }
  // True while a row is available, false when done.
  [[nodiscard]] Result<bool> Step() {
    int rc = sqlite3_step(s_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    return Fail(sqlError(db_, what_));
  }
  int64_t ColumnInt(int i) const { return sqlite3_column_int64(s_, i); }
  std::string ColumnBlob(int i) const {
    const void* p = sqlite3_column_blob(s_, i);
    int n = sqlite3_column_bytes(s_, i);
    return p ? std::string(static_cast<const char*>(p), static_cast<size_t>(n)) : std::string();
  }

 private:
  Stmt(sqlite3* db, sqlite3_stmt* s, std::string_view what) : db_(db), s_(s), what_(what) {}
  sqlite3* db_;
  sqlite3_stmt* s_;
  std::string_view what_;  // a literal
};

// The first column of a one-row query.
Result<int64_t> queryInt(sqlite3* db, std::string_view sql) {
  auto s = Stmt::Prepare(db, sql);
  if (!s) return Fail(s);
  auto row = s->Step();
  if (!row) return Fail(row);
  return *row ? s->ColumnInt(0) : 0;
}

Result<void> exec(sqlite3* db, const char* sql, std::string_view what) {
  if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) return Fail(sqlError(db, what));
  return {};
}

// A write transaction that rolls back unless committed.
class Transaction {
 public:
  static Result<Transaction> Begin(sqlite3* db) {
    // IMMEDIATE takes the write lock at once (waiting out the busy timeout), so the
    // reads inside the transaction cannot go stale before its writes.
    if (auto r = exec(db, "BEGIN IMMEDIATE", "starting a transaction"); !r) return Fail(r);
    return Transaction(db);
  }
  Transaction(Transaction&& o) noexcept : db_(std::exchange(o.db_, nullptr)) {}
  Transaction& operator=(Transaction&&) = delete;
  ~Transaction() {
    if (db_) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  }
  [[nodiscard]] Result<void> Commit() {
    auto r = exec(db_, "COMMIT", "committing");
    if (r) db_ = nullptr;
    return r;
  }

 private:
  explicit Transaction(sqlite3* db) : db_(db) {}
  sqlite3* db_;
};

// The key path's elements; empty elements are refused as the registry refuses them.
Result<std::vector<std::string>> splitPath(std::string_view path) {
  std::vector<std::string> parts;
  for (size_t start = 0;;) {
    size_t end = path.find('\\', start);
    std::string_view part = path.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (part.empty()) return Fail(Errorf("registry: invalid key path %q", path));
    parts.emplace_back(part);
    if (end == std::string_view::npos) return parts;
    start = end + 1;
  }
}

// "file:" URI of a path, escaping what a URI would read differently.
std::string fileUri(const std::string& path) {
  std::string uri = "file:";
  for (unsigned char c : path) {
    if (c == '%' || c == '?' || c == '#' || c < 0x20 || c >= 0x7f) uri += Sprintf("%%%02X", static_cast<unsigned>(c));
    else uri += static_cast<char>(c);
  }
  return uri;
}

Result<Db> connect(const std::string& name, int flags, const std::string& db) {
  sqlite3* raw = nullptr;
  int rc = sqlite3_open_v2(name.c_str(), &raw, flags, nullptr);
  Db conn(raw);
  if (rc != SQLITE_OK) {
    return Fail(Errorf("registry: opening %s: %s", db, raw ? sqlite3_errmsg(raw) : sqlite3_errstr(rc)));
  }
  sqlite3_extended_result_codes(raw, 1);
  sqlite3_busy_timeout(raw, kBusyTimeoutMs);
  return conn;
}

// The schema version, which also proves that the file is a readable database.
Result<int64_t> schemaVersion(sqlite3* conn, const std::string& db) {
  auto v = queryInt(conn, "PRAGMA user_version");
  if (!v) return Fail(Errorf("registry: opening %s: %s", db, sqlite3_errmsg(conn)));
  return v;
}

// A connection and the schema version it read.
struct Opened {
  Db conn;
  int64_t version;
};

// A database that this user may read but not write cannot always be read normally in
// WAL mode (its shared-memory file cannot be made or written beside it); queries then
// read it as an unchanging file. Only a writer of another account could be changing
// it, and its latest changes may not show.
Result<Opened> openDatabase(const std::string& db, Access access, bool create) {
  auto conn = connect(db, SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0), db);
  if (!conn) return Fail(conn);
  auto version = schemaVersion(conn->get(), db);
  if (version) return Opened{std::move(*conn), *version};
  int rc = sqlite3_extended_errcode(conn->get()) & 0xff;
  if (access != Access::Query || (rc != SQLITE_CANTOPEN && rc != SQLITE_READONLY)) return Fail(version);
  auto fallback = connect(fileUri(db) + "?immutable=1", SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, db);
  if (!fallback) return Fail(fallback);
  version = schemaVersion(fallback->get(), db);
  if (!version) return Fail(version);
  return Opened{std::move(*fallback), *version};
}

Result<void> createSchema(sqlite3* conn, const std::string& db) {
  // WAL lets readers go on while another launcher writes; the mode is kept in the file.
  // Changing the mode does not go through the busy handler: while another process that
  // creates the same database holds it, wait here, as long as the busy timeout allows.
  for (int waited = 0;; waited += 10) {
    auto r = exec(conn, "PRAGMA journal_mode=WAL", "switching to WAL mode");
    if (r) break;
    int rc = sqlite3_extended_errcode(conn) & 0xff;
    if ((rc != SQLITE_BUSY && rc != SQLITE_LOCKED) || waited >= kBusyTimeoutMs) return r;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  auto tx = Transaction::Begin(conn);
  if (!tx) return Fail(tx);
  auto version = schemaVersion(conn, db);  // another process may have won the race
  if (!version) return Fail(version);
  if (*version == 0) {
    if (auto r = exec(conn, kSchema, "creating the tables"); !r) return r;
  }
  return tx->Commit();
}

Result<int64_t> findKey(sqlite3* conn, const std::string& folded) {
  auto s = Stmt::Prepare(conn, "SELECT id FROM keys WHERE folded = ?1", "looking up a key");
  if (!s) return Fail(s);
  s->Text(1, folded);
  auto row = s->Step();
  if (!row) return Fail(row);
  return *row ? s->ColumnInt(0) : int64_t{-1};
}

// Creates the key and its missing parents; the id of the key.
Result<int64_t> createKey(sqlite3* conn, const std::vector<std::string>& parts) {
  auto tx = Transaction::Begin(conn);
  if (!tx) return Fail(tx);
  std::string path;
  for (const std::string& part : parts) {
    path += (path.empty() ? "" : "\\") + part;
    auto s = Stmt::Prepare(conn, "INSERT INTO keys (path, folded) VALUES (?1, ?2) ON CONFLICT (folded) DO NOTHING",
                           "creating a key");
    if (!s) return Fail(s);
    s->Text(1, path).Text(2, ToLowerUnicode(path));
    if (auto r = s->Step(); !r) return Fail(r);
  }
  auto id = findKey(conn, ToLowerUnicode(path));
  if (!id) return id;
  if (auto r = tx->Commit(); !r) return Fail(r);
  return id;
}

}  // namespace

struct Key::Impl {
  Db conn;
  int64_t id;
  Access access;
  std::string path;
};

Result<std::string> DefaultPath() {
  auto base = UserConfigDir();
  if (!base) return Fail(Errorf("registry: %w", base.error()));
  return filepath::Join({*base, "VXOstrel", "registry.db"});
}

Result<Key> Key::Open(const std::string& db, std::string_view path, Access access, bool create) {
  auto parts = splitPath(path);
  if (!parts) return Fail(parts);
  if (db.empty()) return Fail(Error("registry: no database path"));
  std::string where(path);
  auto notFound = [&] { return Fail(Errorf("registry: key %s: %w", where, kNotFound)); };
  if (create) {
    // Owner-only, as the registry hive of one user is.
    if (auto r = MkdirAll(filepath::Dir(db), Permissions::OwnerOnly); !r) return Fail(Errorf("registry: opening %s: %w", db, r.error()));
  } else if (struct stat st; ::stat(db.c_str(), &st) != 0 && errno == ENOENT) {
    return notFound();
  }

  auto opened = openDatabase(db, access, create);
  if (!opened) return Fail(opened);
  sqlite3* conn = opened->conn.get();
  if (opened->version == 0) {
    if (!create) return notFound();
    if (auto r = createSchema(conn, db); !r) return Fail(Errorf("registry: preparing %s: %w", db, r.error()));
  }

  auto id = findKey(conn, ToLowerUnicode(where));
  if (id && *id < 0) {
    if (!create) return notFound();
    id = createKey(conn, *parts);
  }
  if (!id) return Fail(Errorf("registry: key %s in %s: %w", where, db, id.error()));
  return Key(std::make_unique<Impl>(Impl{std::move(opened->conn), *id, access, std::move(where)}));
}

Key::Key(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Key::Key(Key&&) noexcept = default;
Key& Key::operator=(Key&&) noexcept = default;
Key::~Key() = default;

const std::string& Key::path() const {
  static const std::string closed = "(closed key)";
  return impl_ ? impl_->path : closed;
}

Result<Value> Key::Get(std::string_view name) const {
  if (!impl_) return Fail(Error("registry: reading from a closed key"));
  if (impl_->access != Access::Query) return Fail(Errorf("registry: reading %q in %s: %w", name, path(), kAccessDenied));
  auto s = Stmt::Prepare(impl_->conn.get(), "SELECT type, data FROM vals WHERE key = ?1 AND folded = ?2");
  if (!s) return Fail(Errorf("registry: reading %q in %s: %w", name, path(), s.error()));
  s->Int(1, impl_->id).Text(2, ToLowerUnicode(name));
  auto row = s->Step();
  if (!row) return Fail(Errorf("registry: reading %q in %s: %w", name, path(), row.error()));
  if (!*row) return Fail(Errorf("registry: value %q in %s: %w", name, path(), kNotFound));
  return Value{static_cast<Type>(s->ColumnInt(0)), s->ColumnBlob(1)};
}

Result<void> Key::Set(std::string_view name, const Value& v) {
  if (!impl_) return Fail(Error("registry: writing to a closed key"));
  if (impl_->access != Access::Set) return Fail(Errorf("registry: writing %q in %s: %w", name, path(), kAccessDenied));
  // One statement is one transaction; a value that exists keeps the case of its name.
  auto s = Stmt::Prepare(impl_->conn.get(),
                         "INSERT INTO vals (key, name, folded, type, data) VALUES (?1, ?2, ?3, ?4, ?5) "
                         "ON CONFLICT (key, folded) DO UPDATE SET type = excluded.type, data = excluded.data");
  if (!s) return Fail(Errorf("registry: writing %q in %s: %w", name, path(), s.error()));
  s->Int(1, impl_->id).Text(2, name).Text(3, ToLowerUnicode(name)).Int(4, static_cast<int64_t>(v.type)).Blob(5, v.data);
  if (auto r = s->Step(); !r) return Fail(Errorf("registry: writing %q in %s: %w", name, path(), r.error()));
  return {};
}

}  // namespace vxo::platform::registry
