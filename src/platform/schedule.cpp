#include "platform/schedule.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>
#if defined(__linux__)
#include <sys/mman.h>
#endif

#include "platform/engine.h"
#include "platform/log.h"
#include "platform/object.h"
#include "platform/reflect.h"

namespace fl {

// ---------------------------------------------------------------------------------------------
// Coroutine frame pool: size classes 16 bytes apart up to 2 KiB, carved from slabs so frames of
// one kind sit next to each other in memory (resuming thousands of them stays cache-friendly);
// larger frames use the heap. Sequences are main-thread only, so the free lists need no lock.
// Slabs are carved from 2 MiB arenas that ask the system for huge pages: the frames then sit in
// memory that is contiguous in the cache's eyes too, so how well thousands of waiting frames fit
// the cache does not depend on where the pages happened to land. Slabs and arenas are kept until
// the process ends.

namespace {
constexpr size_t kClassSize = 16;
constexpr size_t kClasses = 128;
constexpr size_t kSlabBytes = 64 * 1024;
constexpr size_t kArenaBytes = 2 * 1024 * 1024;
struct FreeNode {
  FreeNode* next;
};
struct FramePool {
  FreeNode* heads[kClasses] = {};
  std::vector<void*> arenas;
  char* arena = nullptr;
  size_t arenaUsed = kArenaBytes;
  ~FramePool() {
    for (void* a : arenas) std::free(a);
  }
  char* carve(size_t bytes) {
    bytes = (bytes + 63) / 64 * 64;
    if (arenaUsed + bytes > kArenaBytes) {
      arena = static_cast<char*>(std::aligned_alloc(kArenaBytes, kArenaBytes));
      if (!arena) throw std::bad_alloc();
#ifdef MADV_HUGEPAGE
      madvise(arena, kArenaBytes, MADV_HUGEPAGE);  // advice only: ordinary pages work the same
#endif
      arenas.push_back(arena);
      arenaUsed = 0;
    }
    char* p = arena + arenaUsed;
    arenaUsed += bytes;
    return p;
  }
  void refill(size_t cls) {
    const size_t size = cls * kClassSize;
    const size_t count = std::max<size_t>(8, kSlabBytes / size);
    char* slab = carve(size * count);
    // Linked in address order, so consecutive starts get consecutive frames.
    for (size_t i = count; i-- > 0;) {
      auto* n = reinterpret_cast<FreeNode*>(slab + i * size);
      n->next = heads[cls - 1];
      heads[cls - 1] = n;
    }
  }
};
FramePool& framePool() {
  static FramePool p;
  return p;
}
}  // namespace

void* Sequence::promise_type::operator new(std::size_t size) {
  size_t cls = (size + kClassSize - 1) / kClassSize;
  if (cls == 0 || cls > kClasses) {
    void* p = std::malloc(size);
    if (!p) throw std::bad_alloc();
    return p;
  }
  FramePool& pool = framePool();
  if (!pool.heads[cls - 1]) pool.refill(cls);
  FreeNode* n = pool.heads[cls - 1];
  pool.heads[cls - 1] = n->next;
  return n;
}

void Sequence::promise_type::operator delete(void* p, std::size_t size) noexcept {
  size_t cls = (size + kClassSize - 1) / kClassSize;
  if (cls == 0 || cls > kClasses) {
    std::free(p);
    return;
  }
  auto* n = static_cast<FreeNode*>(p);
  n->next = framePool().heads[cls - 1];
  framePool().heads[cls - 1] = n;
}

void Sequence::promise_type::unhandled_exception() {
  try {
    throw;
  } catch (const std::exception& e) {
    Log::error(std::string("sequence ended by an error: ") + e.what());
  } catch (...) {
    Log::error("sequence ended by an unknown error");
  }
}


detail::UntilWait<detail::SequenceEnded> waitFor(SequenceHandle other) {
  return waitUntil(detail::SequenceEnded{&Engine::current().scheduler(), other});
}

// ---------------------------------------------------------------------------------------------

Scheduler::Scheduler() {
  records_.reserve(64);
  cold_.reserve(64);
  liveGen_.reserve(64);
  gameQueue_.heap.reserve(64);
  // Rings are only ever added, up to kRings; with room for all of them made now, adding one in
  // play moves nothing.
  gameQueue_.rings.reserve(kRings);
  realQueue_.rings.reserve(kRings);
  gameQueue_.rings.emplace_back();
  realQueue_.rings.emplace_back();
}

Scheduler::~Scheduler() {
  for (uint32_t i = 0; i < records_.size(); ++i)
    if (records_[i].live && records_[i].h) {
      records_[i].h.destroy();
      records_[i].h = nullptr;
    }
}

SequenceHandle Scheduler::start(Script* owner, std::string_view name, Sequence seq) {
  Sequence::Handle h = seq.release();
  if (!h) return {};
  if (!owner || !owner->gameObjectPtr() || !owner->gameObject().activeInHierarchy()) {
    // Like the engines the game was written for: an inactive object cannot run sequences.
    Log::warning("sequence " + std::string(name) + " not started: its object is inactive");
    h.destroy();
    return {};
  }
  uint32_t slot;
  if (freeRecord_) {
    slot = freeRecord_ - 1;
    freeRecord_ = records_[slot].nextFree;
  } else {
    slot = static_cast<uint32_t>(records_.size());
    records_.emplace_back();
    cold_.emplace_back();
    liveGen_.push_back(0);
  }
  Record& r = records_[slot];
  r.h = h;
  cold_[slot].owner = owner;
  cold_[slot].name.assign(name);
  r.live = true;
  r.nextFree = 0;
  liveGen_[slot] = r.gen;
  ++live_;
  owner->sequenceSlots_.push_back(slot);
  auto& p = h.promise();
  p.slot = slot;
  p.state = Sequence::promise_type::kResting;
  p.stopRequested = false;
  SequenceHandle handle{slot, r.gen};
  Activation activation(this);
  resume(slot);
  return running(handle) ? handle : SequenceHandle{};
}

bool Scheduler::running(SequenceHandle h) const {
  return h.gen && h.slot < liveGen_.size() && liveGen_[h.slot] == h.gen;
}

bool Scheduler::stepping(uint32_t slot) const {
  return records_[slot].h.promise().state == Sequence::promise_type::kInStep;
}

void Scheduler::resume(uint32_t slot) {
  using P = Sequence::promise_type;
  Sequence::Handle h = records_[slot].h;
  auto& p = h.promise();
  p.state = P::kInStep;
  h.resume();
  const uint8_t st = p.state;
  p.state = P::kResting;  // a frame wait is not listed yet
  afterStep(slot, p, st);
}

inline void Scheduler::afterStep(uint32_t slot, Sequence::promise_type& p, uint8_t st) {
  using P = Sequence::promise_type;
  // A stop asked for during the step is carried out now that the step has returned.
  if (p.stopRequested || Sequence::Handle::from_promise(p).done()) finish(slot);
  else if (st == P::kGameWait) addTimed(gameQueue_, st, clock_.gameTime, p, detail::waitSeconds);
  else if (st == P::kRealWait) addTimed(realQueue_, st, clock_.realTime, p, detail::waitSeconds);
  else if (st == P::kFrameWait) queueFrameWait(p);
  else if (st == P::kUntilWait) addCondition(slot);
}

inline void Scheduler::addCondition(uint32_t slot) {
  conditions_.push_back({slot, records_[slot].gen, order_++, detail::waitHolds, detail::waitTest});
}

void Scheduler::queueFrameWait(Sequence::promise_type& p) {
  p.state = Sequence::promise_type::kFrameWait;
  p.waitPos = static_cast<uint32_t>(frameList_.size() + frameAdded_.size());
  (walkingFrameList_ ? frameAdded_ : frameList_).push_back(Sequence::Handle::from_promise(p));
}

void Scheduler::dropFrameWait(Sequence::promise_type& p) {
  if (p.state != Sequence::promise_type::kFrameWait) return;
  p.state = Sequence::promise_type::kResting;
  const size_t at = p.waitPos;
  if (at < frameList_.size()) frameList_[at] = nullptr;
  else if (at - frameList_.size() < frameAdded_.size()) frameAdded_[at - frameList_.size()] = nullptr;
  else return;
  ++frameHoles_;
}

void Scheduler::finish(uint32_t slot) {
  Record& r = records_[slot];
  if (!r.live) return;
  Sequence::Handle h = r.h;
  auto& p = h.promise();
  if (p.state == Sequence::promise_type::kInStep) {
    p.stopRequested = true;
    liveGen_[slot] = 0;
    return;
  }
  liveGen_[slot] = 0;
  Script* owner = cold_[slot].owner;
  dropFrameWait(p);
  if (p.state == Sequence::promise_type::kGameWait || p.state == Sequence::promise_type::kRealWait)
    dropTimedWait(p);
  r.live = false;
  r.h = nullptr;
  cold_[slot].owner = nullptr;
  if (++r.gen == 0) r.gen = 1;
  r.nextFree = freeRecord_;
  freeRecord_ = slot + 1;
  --live_;
  if (owner) {
    auto& v = owner->sequenceSlots_;
    auto it = std::find(v.begin(), v.end(), slot);
    if (it != v.end()) {
      *it = v.back();
      v.pop_back();
    }
  }
  // Destroying the frame runs its locals' destructors, which may call back into the scheduler;
  // the record is already free by now.
  if (h) h.destroy();
}

void Scheduler::stop(SequenceHandle h) {
  if (!running(h)) return;
  finish(h.slot);
}

void Scheduler::stopByName(Script* owner, std::string_view name) {
  if (!owner) return;
  // Collect first: finishing edits the owner's list.
  uint32_t buf[16];
  std::vector<uint32_t> more;
  size_t n = 0;
  for (uint32_t slot : owner->sequenceSlots_) {
    if (cold_[slot].name != name) continue;
    if (n < 16) buf[n++] = slot;
    else more.push_back(slot);
  }
  for (size_t i = 0; i < n; ++i) finish(buf[i]);
  for (uint32_t s : more) finish(s);
}

void Scheduler::stopAll(Script* owner) {
  if (!owner) return;
  while (!owner->sequenceSlots_.empty()) {
    uint32_t slot = owner->sequenceSlots_.back();
    if (stepping(slot)) {
      // The running step ends the sequence itself when it returns; take it off the owner now.
      records_[slot].h.promise().stopRequested = true;
      liveGen_[slot] = 0;
      cold_[slot].owner = nullptr;
      owner->sequenceSlots_.pop_back();
      continue;
    }
    // Take it off the owner here (from the back, in constant time) so finish need not search.
    owner->sequenceSlots_.pop_back();
    cold_[slot].owner = nullptr;
    finish(slot);
  }
}

int Scheduler::runningCount(const Script* owner) const {
  int n = 0;
  for (uint32_t slot : owner->sequenceSlots_)
    if (!records_[slot].h.promise().stopRequested) ++n;
  return n;
}

void Scheduler::pushHeap(std::vector<Entry>& heap, const Entry& e) {
  heap.push_back(e);
  std::push_heap(heap.begin(), heap.end(), EntryLater{});
}

Scheduler::Entry Scheduler::popHeap(std::vector<Entry>& heap) {
  std::pop_heap(heap.begin(), heap.end(), EntryLater{});
  Entry e = heap.back();
  heap.pop_back();
  return e;
}

void Scheduler::scheduleCondition(const Sequence::promise_type& p, bool (*holds)(void*), void* test) {
  conditions_.push_back({p.slot, records_[p.slot].gen, order_++, holds, test});
}

void Scheduler::scheduleTimed(const Sequence::promise_type& p, WaitKind kind, double seconds) {
  using P = Sequence::promise_type;
  switch (kind) {
    case WaitKind::GameTime:  // as the awaiters do: placed when the step returns
    case WaitKind::RealTime:
      detail::waitSeconds = static_cast<float>(seconds);
      records_[p.slot].h.promise().state = kind == WaitKind::GameTime ? P::kGameWait : P::kRealWait;
      break;
    case WaitKind::PhysicsStep:
      physicsWaits_.push_back(Entry{0, order_++, p.slot, records_[p.slot].gen, false});
      break;
    case WaitKind::Frame:      // one-frame waits only mark the frame
    case WaitKind::Condition:  // conditions through scheduleCondition
      break;
  }
}

namespace {
// Wait lengths travel as floats (see detail::waitSeconds), so their bits name them exactly.
uint32_t secondsBits(double seconds) { return std::bit_cast<uint32_t>(static_cast<float>(seconds)); }
}  // namespace

// The ring that holds waits of this length: the last one used, another of the same length, an
// idle one taken over, or a new one while there are fewer than kRings. Null when all are busy
// with other lengths.
Scheduler::Ring* Scheduler::ringFor(TimedQueue& q, double seconds) {
  if (q.rings[q.lastRing].seconds == seconds) return &q.rings[q.lastRing];
  for (uint32_t i = 0; i < q.rings.size(); ++i)
    if (q.rings[i].seconds == seconds) {
      q.lastRing = i;
      return &q.rings[i];
    }
  for (uint32_t i = 0; i < q.rings.size(); ++i)
    if (q.rings[i].idle()) {
      q.rings[i].seconds = seconds;
      q.lastRing = i;
      return &q.rings[i];
    }
  if (q.rings.size() == kRings) return nullptr;
  q.rings.emplace_back();
  q.rings.back().seconds = seconds;
  q.lastRing = static_cast<uint32_t>(q.rings.size() - 1);
  return &q.rings.back();
}

// The common case without calls: a wait as long as the one made just before it, in the same
// frame and at the same time, joins that wait's cohort. A wait placed in a ring leaves the state
// saying so (it reads as resting); one in the heap rests plainly.
inline void Scheduler::addTimed(TimedQueue& q, uint8_t waitState, double now,
                                Sequence::promise_type& p, double seconds) {
  Ring* r = q.joinRing;
  if (r && secondsBits(seconds) == q.joinSeconds) {
    ++q.placed;
    // Growing keeps every position, so the cohort goes on across it.
    r->waits.push() = Sequence::Handle::from_promise(p);
    const uint32_t pos = r->waits.write - 1;
    p.waitPos = pos;
    p.waitRing = q.joinIndex;
    p.state = waitState;
    return;
  }
  addTimedElsewhere(q, waitState, now + seconds, p, seconds);
}

void Scheduler::addTimedElsewhere(TimedQueue& q, uint8_t waitState, double due,
                                  Sequence::promise_type& p, double seconds) {
  ++q.placed;
  Ring* r = ringFor(q, seconds);
  // A ring stays in due order only while its clock does not run back.
  if (!r || !(r->cohorts.empty() || r->cohorts.back().due <= due)) {
    p.state = Sequence::promise_type::kResting;
    pushQueueHeap(q, Entry{due, order_++, p.slot, records_[p.slot].gen, false});
    return;
  }
  Cohort& c = r->cohorts.push();
  c.due = due;
  c.order = order_++;
  c.begin = r->waits.write;
  const uint32_t pos = r->waits.write;
  r->waits.push() = Sequence::Handle::from_promise(p);
  p.waitPos = pos;
  p.waitRing = static_cast<uint8_t>(r - q.rings.data());
  p.state = waitState;
  q.joinRing = r;
  q.joinSeconds = secondsBits(seconds);
  q.joinIndex = p.waitRing;
}

// A stopped sequence leaves an empty place in its ring.
void Scheduler::dropTimedWait(Sequence::promise_type& p) {
  using P = Sequence::promise_type;
  TimedQueue& q = p.state == P::kGameWait ? gameQueue_ : realQueue_;
  q.rings[p.waitRing].waits.at(p.waitPos) = nullptr;
  p.state = P::kResting;
}

// Anything made in the heap ends the cohort being filled: cohorts must not interleave in order
// with other waits of the same due time.
void Scheduler::pushQueueHeap(TimedQueue& q, const Entry& e) {
  ++q.placed;
  q.joinRing = nullptr;
  pushHeap(q.heap, e);
}

bool Scheduler::entryLive(const Entry& e) const {
  if (e.isCall) {
    if (e.slot >= calls_.size()) return false;
    const Call& c = calls_[e.slot];
    return c.live && c.gen == e.gen;
  }
  return e.slot < liveGen_.size() && liveGen_[e.slot] == e.gen;
}

// Drops ended entries from the heap's top and sets aside those made in this frame, until the top
// is one to run now. Returns whether there is one.
bool Scheduler::settleHeap(std::vector<Entry>& heap, double now) {
  while (!heap.empty() && heap.front().due <= now) {
    const Entry& top = heap.front();
    if (entryLive(top) && top.order < frameStartOrder_) return true;
    Entry e = popHeap(heap);
    if (entryLive(e)) carry_.push_back(e);
  }
  return false;
}

// Resumes the waits of the cohort at the front of a ring, in the order they were made. The
// cohort's extent is fixed before the first step: waits made by the steps belong to this frame
// and join later cohorts. Rings never move (there is room for all of them from the start) and
// positions in a ring stay valid when it grows, so the walk goes on across steps that add to it.
//
// When the cohort is the ring's only one, the sequences that wait as long again stay in place:
// the first of them opens a cohort kept where it is, with the due time and order it would have
// had at the ring's end, and the next ones join it as long as nothing else was placed on this
// clock in between (the rule by which cohorts at the ring's end are joined too). From the first
// kept one on, the walked places that are not kept are emptied, and the ring is read from the
// kept cohort's start, so growing the ring keeps it. Once it may grow no more, those that wait as
// long again go to the ring's end, as in the ordinary walk.
template <uint8_t WaitState>
void Scheduler::walkCohort(TimedQueue& q, uint32_t ring) {
  using P = Sequence::promise_type;
  Ring* const r = &q.rings[ring];
  const bool alone = r->cohorts.size() == 1;
  const uint32_t end = alone ? r->waits.write : r->cohorts.at(r->cohorts.read + 1).begin;
  ++r->cohorts.read;
  // A sequence that waits as long again starts the next cohort of this same ring, the first
  // place ringFor looks, and those after it join that cohort. If the last wait placed on this
  // clock began or joined a cohort of the same length in this frame, nothing else was placed
  // since, so they join that one: cohorts of one due time walked one after the other merge.
  // (That cohort is never the one walked here: it was made in this frame.)
  q.lastRing = ring;
  const double& now = WaitState == P::kGameWait ? clock_.gameTime : clock_.realTime;
  const uint32_t ringSeconds = secondsBits(r->seconds);
  const bool mayKeep = alone && !r->sparse;
  r->sparse = false;
  bool keeping = false;  // a kept cohort has begun: the walked places from `keptBegin` are its own
  uint32_t keptBegin = 0, kept = 0;
  uint64_t placedAfterKept = 0;
  Cohort keptCohort{};
  for (uint32_t at = r->waits.read; at != end;) {
    const uint32_t pos = at++;
    const Sequence::Handle h = r->waits.at(pos);
    if (!keeping) r->waits.read = at;
    if (!h) continue;
    P& p = h.promise();
    p.state = P::kInStep;
    h.resume();
    const bool again = p.state == WaitState && !p.stopRequested;
    const float seconds = detail::waitSeconds;
    if (again && mayKeep && std::bit_cast<uint32_t>(seconds) == ringSeconds) {
      if (keeping && q.placed == placedAfterKept) {
        ++kept;
        continue;
      }
      if (!keeping && r->cohorts.empty() && r->waits.write == end && secondsBits(r->seconds) == ringSeconds) {
        keeping = true;
        keptBegin = pos;
        r->waits.read = pos;
        keptCohort = Cohort{now + seconds, order_++, pos};
        placedAfterKept = ++q.placed;
        kept = 1;
        continue;
      }
    }
    if (keeping) r->waits.at(pos) = nullptr;
    if (!again) {
      const uint8_t st = p.state;
      p.state = P::kResting;
      afterStep(p.slot, p, st);
      continue;
    }
    // Waits on this clock again. The common case, as long again as the wait placed just before,
    // joins that wait's cohort right here.
    Ring* const j = q.joinRing;
    if (j && std::bit_cast<uint32_t>(seconds) == q.joinSeconds) {
      ++q.placed;
      j->waits.push() = h;
      p.waitPos = j->waits.write - 1;
      p.waitRing = q.joinIndex;
    } else {
      addTimedElsewhere(q, WaitState, now + seconds, p, seconds);
    }
  }
  if (keeping) {
    // Ahead of any cohort the steps began in this ring: those were made after it.
    r->cohorts.pushFront() = keptCohort;
    r->sparse = end - keptBegin > 64 && kept * 2 < end - keptBegin;
  }
}

void Scheduler::runDue(TimedQueue& q, double now, uint8_t waitState) {
  carry_.clear();
  for (;;) {
    const bool heapDue = settleHeap(q.heap, now);
    // The ring whose front cohort comes first.
    uint32_t best = UINT32_MAX;
    Key bestKey{};
    for (uint32_t i = 0; i < q.rings.size(); ++i) {
      const Ring& r = q.rings[i];
      if (r.cohorts.empty()) continue;
      const Cohort& c = r.cohorts.front();
      if (c.due > now || c.order >= frameStartOrder_) continue;
      const Key k{c.due, c.order};
      if (best == UINT32_MAX || k < bestKey) {
        best = i;
        bestKey = k;
      }
    }
    if (best != UINT32_MAX && (!heapDue || bestKey < Key{q.heap.front().due, q.heap.front().order})) {
      if (waitState == Sequence::promise_type::kGameWait)
        walkCohort<Sequence::promise_type::kGameWait>(q, best);
      else
        walkCohort<Sequence::promise_type::kRealWait>(q, best);
      continue;
    }
    if (!heapDue) break;
    const Entry e = popHeap(q.heap);
    if (e.isCall) callDelayed(e.slot, e.due);
    else resume(e.slot);
  }
  for (const Entry& e : carry_) pushHeap(q.heap, e);
  carry_.clear();
}

void Scheduler::runFrameWaits() {
  using P = Sequence::promise_type;
  // Waits made in this frame (the tail from `frameBoundary_`, and any added by the steps below)
  // are left for the next pass.
  const size_t due = std::min(frameBoundary_, frameList_.size());
  walkingFrameList_ = true;
  Sequence::Handle* const end = frameList_.data() + due;
  for (Sequence::Handle* at = frameList_.data(); at != end; ++at) {
    const Sequence::Handle h = *at;
    if (!h) continue;
    P& p = h.promise();
    p.state = P::kInStep;  // off the list while it runs, though its entry stays
    h.resume();
    // Waits one more frame, in the same place: the awaiter has left the state saying just that.
    if (p.state == P::kFrameWait && !p.stopRequested) continue;
    // It ended, was stopped during its step (which may also have begun a wait), or waits for
    // something else now.
    *at = nullptr;
    ++frameHoles_;
    const uint8_t st = p.state;
    p.state = P::kResting;
    afterStep(p.slot, p, st);
  }
  walkingFrameList_ = false;
  frameList_.insert(frameList_.end(), frameAdded_.begin(), frameAdded_.end());
  frameAdded_.clear();
}

void Scheduler::compactFrameList() {
  size_t kept = 0;
  for (size_t i = 0; i < frameList_.size(); ++i) {
    Sequence::Handle h = frameList_[i];
    if (!h) continue;
    h.promise().waitPos = static_cast<uint32_t>(kept);
    frameList_[kept++] = h;
  }
  frameList_.resize(kept);
  frameHoles_ = 0;
}

thread_local Scheduler* Scheduler::active_ = nullptr;

void Scheduler::runFramePass() {
  Activation activation(this);
  // One-frame waits made before this frame, in the order of their list.
  if (frameBoundary_ > 0) runFrameWaits();
  // Closing up the list moves entries, so it waits until the list is walked no more this frame.
  if (frameHoles_ > 32 && frameHoles_ * 2 > frameList_.size()) compactFrameList();
  frameBoundary_ = 0;  // every wait on the list now was made in this frame
  runDue(gameQueue_, clock_.gameTime, Sequence::promise_type::kGameWait);
  runDue(realQueue_, clock_.realTime, Sequence::promise_type::kRealWait);
  runConditions();
}

// Conditions are tested once per frame, in the order they were made. A test runs while its
// sequence counts as in a step, so a stop asked for inside the test (of its own sequence too)
// waits until the test has returned.
void Scheduler::runConditions() {
  using P = Sequence::promise_type;
  conditionScratch_.clear();
  std::swap(conditionScratch_, conditions_);
  for (const Condition& c : conditionScratch_) {
    if (!waitLive(c.slot, c.gen)) continue;
    if (c.order >= frameStartOrder_) {
      conditions_.push_back(c);
      continue;
    }
    const Sequence::Handle h = records_[c.slot].h;
    P& p = h.promise();
    p.state = P::kInStep;
    const bool holds = c.holds(c.test);
    if (p.stopRequested) {
      p.state = P::kResting;
      finish(c.slot);
      continue;
    }
    if (!holds) {
      p.state = P::kResting;
      conditions_.push_back(c);
      continue;
    }
    // The awaiter, and with it the test, is gone once the step runs.
    h.resume();
    const uint8_t st = p.state;
    p.state = P::kResting;
    if (st == P::kUntilWait && !p.stopRequested) addCondition(c.slot);
    else afterStep(c.slot, p, st);
  }
  conditionScratch_.clear();
}

void Scheduler::runPhysicsPass() {
  Activation activation(this);
  scratch_.clear();
  std::swap(scratch_, physicsWaits_);
  for (const Entry& e : scratch_) {
    if (!entryLive(e)) continue;
    resume(e.slot);
  }
  scratch_.clear();
}

// ---------------------------------------------------------------------------------------------
// Delayed calls

void Scheduler::invoke(Script* owner, std::string_view method, double delay, double period) {
  if (!owner) return;
  const MethodInfo* m = owner->type().method(method);
  if (!m) {
    Log::error("delayed call of unknown method " + std::string(method) + " on " + owner->type().name);
    return;
  }
  uint32_t slot;
  if (freeCall_) {
    slot = freeCall_ - 1;
    freeCall_ = calls_[slot].nextFree;
  } else {
    slot = static_cast<uint32_t>(calls_.size());
    calls_.emplace_back();
  }
  Call& c = calls_[slot];
  c.owner = owner;
  c.method = m;
  c.period = period > 0 ? period : 0;
  c.live = true;
  c.nextFree = 0;
  owner->callSlots_.push_back(slot);
  if (delay < 0) delay = 0;
  pushQueueHeap(gameQueue_, Entry{clock_.gameTime + delay, order_++, slot, c.gen, true});
}

void Scheduler::freeCall(uint32_t slot) {
  Call& c = calls_[slot];
  if (!c.live) return;
  Script* owner = c.owner;
  c.live = false;
  c.owner = nullptr;
  if (++c.gen == 0) c.gen = 1;
  c.nextFree = freeCall_;
  freeCall_ = slot + 1;
  if (owner) {
    auto& v = owner->callSlots_;
    auto it = std::find(v.begin(), v.end(), slot);
    if (it != v.end()) {
      *it = v.back();
      v.pop_back();
    }
  }
}

void Scheduler::callDelayed(uint32_t slot, double due) {
  Call& c = calls_[slot];
  Script* owner = c.owner;
  // The registered method outlives the call, which may cancel itself and reuse the slot.
  const MethodInfo* method = c.method;
  if (c.period > 0) {
    // The next due time counts from this one's due time, not from now.
    pushQueueHeap(gameQueue_, Entry{due + c.period, order_++, slot, c.gen, true});
  } else {
    freeCall(slot);
  }
  callMethod(*owner, method->name);
}

void Scheduler::cancelInvoke(Script* owner, std::string_view method) {
  if (!owner) return;
  for (size_t i = owner->callSlots_.size(); i-- > 0;) {
    if (i >= owner->callSlots_.size()) continue;
    uint32_t slot = owner->callSlots_[i];
    if (calls_[slot].method->name == method) freeCall(slot);
  }
}

void Scheduler::cancelInvokes(Script* owner) {
  if (!owner) return;
  while (!owner->callSlots_.empty()) {
    uint32_t slot = owner->callSlots_.back();
    owner->callSlots_.pop_back();
    calls_[slot].owner = nullptr;  // already off the owner's list
    freeCall(slot);
  }
}

bool Scheduler::isInvoking(const Script* owner, std::string_view method) const {
  for (uint32_t slot : owner->callSlots_)
    if (calls_[slot].method->name == method) return true;
  return false;
}

bool Scheduler::isInvoking(const Script* owner) const { return !owner->callSlots_.empty(); }

std::vector<std::string> Scheduler::sequenceNames(const Script* owner) const {
  std::vector<std::string> out;
  for (uint32_t slot : owner->sequenceSlots_)
    if (!records_[slot].h.promise().stopRequested) out.push_back(cold_[slot].name);
  std::sort(out.begin(), out.end());
  return out;
}

std::vector<std::string> Scheduler::invokeNames(const Script* owner) const {
  std::vector<std::string> out;
  for (uint32_t slot : owner->callSlots_) out.push_back(calls_[slot].method->name);
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace fl
