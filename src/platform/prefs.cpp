/*
 * Keeps typed keys in a hash table that answers the reads, and passes changes on to a committer
 * that writes them to a file. A set or delete marks its table node in pending_; commit,
 * commitFrame and close copy the marked nodes into the committer's batch and then forget them.
 * Since pending_ points into table_, a node may leave the table only when its pointer leaves the
 * list too. A store with an empty path or in read-only mode has no committer, so those cases are
 * sorted out before one is used.
 */
#include "platform/prefs.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <filesystem>
#include <system_error>

#include "platform/log.h"
#include "platform/prefs_committer.h"
#include "platform/prefs_file.h"
#include "platform/sqlite_file.h"
#include "platform/store_report.h"

namespace fl {

const char* toString(Prefs::Type type) {
  switch (type) {
    case Prefs::Type::Int: return "int";
    case Prefs::Type::Float: return "float";
    case Prefs::Type::String: return "string";
  }
  return "?";
}

std::string formatFloat(float v) {
  char buf[64];
  // The buffer has more room than the shortest form of a float can need, so the error code is not
  // checked.
  auto res = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, res.ptr);
}

Prefs::Prefs() = default;

Prefs::~Prefs() { close(); }

// ---- memory side

const Prefs::Slot* Prefs::find(std::string_view key, Type type) const {
  auto it = table_.find(key);
  // A deleted key can still have a node here until its deletion is handed over, so being in the
  // table is not enough.
  if (it == table_.end() || !it->second.live || it->second.type != type) return nullptr;
  return &it->second;
}

int Prefs::getInt(std::string_view key, int def) const {
  const Slot* s = find(key, Type::Int);
  return s ? s->i : def;
}

float Prefs::getFloat(std::string_view key, float def) const {
  const Slot* s = find(key, Type::Float);
  return s ? s->f : def;
}

std::string Prefs::getString(std::string_view key, std::string_view def) const {
  const Slot* s = find(key, Type::String);
  return s ? s->s : std::string(def);
}

bool Prefs::hasKey(std::string_view key) const { return findLive(key) != nullptr; }

size_t Prefs::size() const {
  // Counts by walking the table, because table_.size() would include deleted keys that still wait
  // for a commit.
  return static_cast<size_t>(
      std::count_if(table_.begin(), table_.end(), [](const auto& kv) { return kv.second.live; }));
}

// The flag keeps a node from being listed twice: a key set ten times in a frame is handed over
// once, with its last value. Flag and list must change together.
void Prefs::markPending(Table::value_type& node) {
  if (node.second.pending) return;
  node.second.pending = true;
  pending_.push_back(&node);
}

// Finds or creates the node, revives it if it was deleted and marks it as changed. The caller must
// then set type and value, as a new slot starts as an Int of 0.
Prefs::Slot& Prefs::slotForWrite(std::string_view key) {
  auto it = table_.find(key);
  if (it == table_.end()) it = table_.emplace(std::string(key), Slot{}).first;
  markPending(*it);
  it->second.live = true;
  return it->second;
}

// Scripts often write the value a key already holds (a slider's value every frame); such a set
// changes nothing and must not cost a commit.
const Prefs::Slot* Prefs::findLive(std::string_view key) const {
  auto it = table_.find(key);
  return it != table_.end() && it->second.live ? &it->second : nullptr;
}

void Prefs::setInt(std::string_view key, int v) {
  if (const Slot* cur = findLive(key); cur && cur->type == Type::Int && cur->i == v) return;
  Slot& s = slotForWrite(key);
  s.type = Type::Int;
  s.i = v;
  // entries and appendPending copy the text whatever the type, so an old string must not linger.
  s.s.clear();
}

void Prefs::setFloat(std::string_view key, float v) {
  // Comparing bits treats 0.0 and -0.0 as different values, and an identical NaN as unchanged;
  // with == the first change would be lost and the NaN would be committed on every set.
  if (const Slot* cur = findLive(key);
      cur && cur->type == Type::Float && std::bit_cast<uint32_t>(cur->f) == std::bit_cast<uint32_t>(v)) {
    return;
  }
  Slot& s = slotForWrite(key);
  s.type = Type::Float;
  s.f = v;
  s.s.clear();
}

void Prefs::setString(std::string_view key, std::string_view v) {
  if (const Slot* cur = findLive(key); cur && cur->type == Type::String && cur->s == v) return;
  Slot& s = slotForWrite(key);
  s.type = Type::String;
  s.s.assign(v.data(), v.size());
}

void Prefs::deleteKey(std::string_view key) {
  auto it = table_.find(key);
  if (it == table_.end() || !it->second.live) return;
  // Keep the node as a tombstone until the deletion is committed.
  it->second.live = false;
  it->second.s.clear();
  markPending(*it);
}

// The list must be emptied along with the table its pointers lead into. clearAll_ stands for the
// deletions, and keys set afterwards are listed as usual: set a, deleteAll, set b hands over a
// clear followed by b alone.
void Prefs::deleteAll() {
  table_.clear();
  pending_.clear();
  clearAll_ = true;
}

std::vector<Prefs::Entry> Prefs::entries() const {
  std::vector<Entry> out;
  out.reserve(table_.size());
  for (const auto& [key, slot] : table_) {
    if (!slot.live) continue;
    Entry e{key, slot.type};
    e.i = slot.i;
    e.f = slot.f;
    e.s = slot.s;
    out.push_back(std::move(e));
  }
  std::sort(out.begin(), out.end(), [](const Entry& a, const Entry& b) { return a.key < b.key; });
  return out;
}

// Ends the wait of each listed node: live ones stay and lose their flag, deleted ones finally
// leave the table. It may run only once the changes have been copied or are given up.
void Prefs::forgetPending() {
  for (auto* node : pending_) {
    if (node->second.live) {
      node->second.pending = false;
    } else {
      table_.erase(table_.find(node->first));
    }
  }
  pending_.clear();
  clearAll_ = false;
}

void Prefs::setBusyTimeout(int milliseconds) {
  busyTimeoutMs_ = milliseconds;
  if (committer_) committer_->setBusyTimeout(milliseconds);
}


// ---- the file

bool Prefs::canSave() const { return committer_ && !committer_->failing(); }

// Handed-over changes are no longer in pending_, so the committer has to be asked about those.
bool Prefs::dirty() const { return clearAll_ || !pending_.empty() || (committer_ && committer_->unsaved()); }

// Moves loaded entries into the table without marking them pending, so loading a store leaves
// nothing to commit. The keys and strings in entries are used up.
void Prefs::adopt(std::vector<Entry>& entries) {
  for (Entry& e : entries) {
    Slot slot;
    slot.type = e.type;
    slot.live = true;
    slot.i = e.i;
    slot.f = e.f;
    slot.s = std::move(e.s);
    table_.insert_or_assign(std::move(e.key), std::move(slot));
  }
}

bool Prefs::open(const std::string& path, OpenMode mode) {
  close();
  if (path.empty()) return true;
  std::error_code ec;
  // symlink_status does not follow links, so a dangling link counts as existing. So does a path
  // whose status cannot be read, which leaves it to load to give the reason.
  const bool exists =
      std::filesystem::symlink_status(path, ec).type() != std::filesystem::file_type::not_found;
  if (mode == OpenMode::ReadWrite) return exists ? openExisting(path) : openNew(path);

  if (!exists) {
    Log::error("Preference store " + path + " could not be opened (no such file)");
    return false;
  }
  std::vector<Entry> entries;
  bool empty = false;
  std::string why;
  switch (prefs_file::load(path, busyTimeoutMs_, entries, empty, why)) {
    case prefs_file::Load::Ok: break;
    case prefs_file::Load::Invalid:
      Log::error("Preference store " + path + " is not a valid store (" + why + ")");
      return false;
    case prefs_file::Load::Unavailable:
      Log::error("Preference store " + path + " could not be opened (" + why + ")");
      return false;
  }
  adopt(entries);
  path_ = path;
  // No committer is made in this mode; commit and commitFrame check readOnly_ before they would
  // use one.
  readOnly_ = true;
  return true;
}

// Returning false before path_ is set is what leaves the store in memory only. Failing to open the
// writer is not such a case: the committer is made all the same and takes the changes.
bool Prefs::openExisting(const std::string& path) {
  std::vector<Entry> entries;
  bool empty = false;
  std::string why;
  switch (prefs_file::load(path, busyTimeoutMs_, entries, empty, why)) {
    case prefs_file::Load::Ok: break;
    case prefs_file::Load::Unavailable:
      reportStoreProblem("Preference store " + path + " could not be opened (" + why +
                         "); preferences are kept in memory only");
      return false;
    case prefs_file::Load::Invalid: {
      std::string aside;
      std::string moveWhy;
      if (!prefs_file::moveAside(path, aside, moveWhy)) {
        reportStoreProblem("Preference store " + path + " is not a valid store (" + why +
                           ") and could not be moved aside (" + moveWhy +
                           "); preferences are kept in memory only");
        return false;
      }
      reportStoreProblem("Preference store " + path + " is not a valid store (" + why +
                         "); moved it to " + aside + " and started an empty store");
      return openNew(path);
    }
  }
  adopt(entries);
  path_ = path;
  auto writer = std::make_unique<prefs_file::Writer>();
  if (!writer->open(path, busyTimeoutMs_, why)) {
    // The progress is there and is played with; what changes waits until the file can be written.
    reportedFailing_ = true;
    reportStoreProblem("Preference store " + path + " cannot be saved (" + why +
                       "); playing with the stored progress, changes are kept and saved as soon "
                       "as it can be written again");
  }
  committer_ = std::make_unique<prefs_file::Committer>(path, std::move(writer), busyTimeoutMs_);
  return true;
}

bool Prefs::openNew(const std::string& path) {
  // Has to be taken before the writer opens, while the folder still shows what was there
  // beforehand.
  const sqlite::Leftovers before(path);
  std::string why;
  auto writer = std::make_unique<prefs_file::Writer>();
  if (writer->open(path, busyTimeoutMs_, why)) {
    path_ = path;
    committer_ = std::make_unique<prefs_file::Committer>(path, std::move(writer), busyTimeoutMs_);
    return true;
  }
  before.removeNew();  // a half-made store would only be mistaken for one next time
  reportStoreProblem("Preference store " + path + " could not be created (" + why +
                     "); preferences are kept in memory only");
  return false;
}

// Adds one frame to a batch that may still hold earlier ones. A clear makes the earlier operations
// pointless, so they are dropped, but their frame count is kept: a batch of 2 frames becomes a
// clear with 3.
void Prefs::appendPending(prefs_file::Batch& batch) const {
  if (clearAll_) {
    const size_t frames = batch.frames;
    batch.clear();
    batch.clearAll = true;
    batch.frames = frames;
  }
  ++batch.frames;
  for (const auto* node : pending_) {
    const Slot& slot = node->second;
    prefs_file::Op& op = batch.add();
    op.key.assign(node->first);
    op.type = slot.type;
    op.live = slot.live;
    op.i = slot.i;
    op.f = slot.f;
    op.s.assign(slot.s);
  }
}

void Prefs::handPending() {
  if (clearAll_ || !pending_.empty()) {
    // The callback has to run before hand returns, since forgetPending then erases the deleted
    // nodes it reads.
    committer_->hand([this](prefs_file::Batch& b) { appendPending(b); });
    forgetPending();
  }
}

// Reports what the committer has learned since the last call. reportedFailing_ limits a run of
// failures to one report, and recovery resets it so that a later failure is reported again.
void Prefs::deliverNews() {
  prefs_file::Committer::News news = committer_->takeNews();
  if (news.failed && !reportedFailing_) {
    reportedFailing_ = true;
    reportStoreProblem("Preference store " + path_ + ": saving failed (" + news.why + "); " +
                       std::to_string(news.kept) + " changes are kept and retried");
  }
  if (news.recovered) {
    Log::info("Preference store " + path_ + ": saving works again");
    reportedFailing_ = false;
  }
}

bool Prefs::commit() {
  if (!dirty()) return true;
  if (path_.empty()) {
    forgetPending();  // memory only: nothing more to do
    return true;
  }
  if (readOnly_) {
    if (!reportedFailing_) {
      reportedFailing_ = true;
      Log::error("Preference store " + path_ + ": saving failed (the store was opened read-only)");
    }
    return false;
  }
  handPending();
  // The flush comes before the news, so that its own outcome is reported now and not at the next
  // commit.
  const bool ok = committer_->flush();
  deliverNews();
  return ok;
}

// Drops both halves of what is unsaved: changes still listed here and those already handed to the
// committer.
void Prefs::discardUncommitted() {
  forgetPending();
  if (committer_) committer_->discard();
}

bool Prefs::commitFrame() {
  if (path_.empty() || readOnly_) return commit();
  handPending();
  deliverNews();
  // Reflects what the writer has met so far; this frame's changes may not have been tried yet.
  return !committer_->failing();
}

// Hands over the last changes, stops the writer and only then clears the state, as the reports
// still need path_ and reportedFailing_. The busy time-out is kept for the next open. Calling it
// on a closed store just clears the memory side.
void Prefs::close() {
  if (committer_) {
    handPending();
    const bool saved = committer_->stop();
    deliverNews();
    if (!saved) Log::error("Preference store " + path_ + " closed with changes it could not save");
    committer_.reset();
  }
  table_.clear();
  pending_.clear();
  clearAll_ = false;
  path_.clear();
  readOnly_ = false;
  reportedFailing_ = false;
}

}  // namespace fl
