#include "platform/schedule.h"

#include <algorithm>
#include <cstdlib>
#include <new>

#include "platform/engine.h"
#include "platform/log.h"
#include "platform/object.h"
#include "platform/reflect.h"

namespace fl {

// ---------------------------------------------------------------------------------------------
// Coroutine frame pool: size classes 16 bytes apart up to 2 KiB, carved from slabs so frames of
// one kind sit next to each other in memory (resuming thousands of them stays cache-friendly);
// larger frames use the heap. Sequences are main-thread only, so the free lists need no lock.
// Slabs are kept until the process ends.

namespace {
constexpr size_t kClassSize = 16;
constexpr size_t kClasses = 128;
constexpr size_t kSlabBytes = 64 * 1024;
struct FreeNode {
  FreeNode* next;
};
struct FramePool {
  FreeNode* heads[kClasses] = {};
  std::vector<void*> slabs;
  ~FramePool() {
    for (void* s : slabs) std::free(s);
  }
  void refill(size_t cls) {
    const size_t size = cls * kClassSize;
    const size_t count = std::max<size_t>(8, kSlabBytes / size);
    char* slab = static_cast<char*>(std::malloc(size * count));
    if (!slab) throw std::bad_alloc();
    slabs.push_back(slab);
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


void detail::ConditionAwaiter::await_suspend(Sequence::Handle h) {
  auto& p = h.promise();
  p.scheduler->scheduleCondition(p, std::move(condition));
}

detail::ConditionAwaiter waitFor(SequenceHandle other) {
  Scheduler* s = &Engine::current().scheduler();
  return waitUntil([s, other] { return !s->running(other); });
}

// ---------------------------------------------------------------------------------------------

Scheduler::Scheduler() {
  records_.reserve(64);
  cold_.reserve(64);
  liveGen_.reserve(64);
  gameHeap_.reserve(64);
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
  r.stopRequested = false;
  r.frameWait = false;
  r.nextFree = 0;
  liveGen_[slot] = r.gen;
  ++live_;
  owner->sequenceSlots_.push_back(slot);
  auto& p = h.promise();
  p.scheduler = this;
  p.slot = slot;
  p.gen = r.gen;
  SequenceHandle handle{slot, r.gen};
  resume(slot);
  return running(handle) ? handle : SequenceHandle{};
}

bool Scheduler::running(SequenceHandle h) const {
  return h.gen && h.slot < liveGen_.size() && liveGen_[h.slot] == h.gen;
}

bool Scheduler::stepping(uint32_t slot) const { return records_[slot].inStep; }

void Scheduler::resume(uint32_t slot) {
  Sequence::Handle h = records_[slot].h;
  const uint32_t gen = records_[slot].gen;
  records_[slot].inStep = true;
  h.resume();
  records_[slot].inStep = false;
  // A stop asked for during the step cleared the slot's live generation; finish it now.
  if (liveGen_[slot] != gen || h.done()) finish(slot);
}

void Scheduler::finish(uint32_t slot) {
  Record& r = records_[slot];
  if (!r.live) return;
  if (stepping(slot)) {
    r.stopRequested = true;
    liveGen_[slot] = 0;
    return;
  }
  liveGen_[slot] = 0;
  Sequence::Handle h = r.h;
  Script* owner = cold_[slot].owner;
  if (r.frameWait) {
    r.frameWait = false;
    --frameWaiters_;
  }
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
    Record& r = records_[slot];
    if (stepping(slot)) {
      // The running step ends the sequence itself when it returns; take it off the owner now.
      r.stopRequested = true;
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
    if (!records_[slot].stopRequested) ++n;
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

void Scheduler::scheduleCondition(const Sequence::promise_type& p, std::function<bool()> condition) {
  conditions_.push_back({p.slot, p.gen, clock_.frame, std::move(condition)});
}

void Scheduler::scheduleTimed(const Sequence::promise_type& p, const detail::WaitAwaiter& w) {
  Entry e{0, order_++, clock_.frame, p.slot, p.gen, false};
  switch (w.kind) {
    case WaitKind::GameTime:
      e.due = clock_.gameTime + w.seconds;
      pushHeap(gameHeap_, e);
      break;
    case WaitKind::RealTime:
      e.due = clock_.realTime + w.seconds;
      pushHeap(realHeap_, e);
      break;
    case WaitKind::Frame:
      break;  // handled inline in schedule()
      break;
    case WaitKind::PhysicsStep:
      physicsWaits_.push_back(e);
      break;
    case WaitKind::Condition:
      break;  // conditions come through scheduleCondition
  }
}

bool Scheduler::entryLive(const Entry& e) const {
  if (e.isCall) {
    if (e.slot >= calls_.size()) return false;
    const Call& c = calls_[e.slot];
    return c.live && c.gen == e.gen;
  }
  return e.slot < liveGen_.size() && liveGen_[e.slot] == e.gen;
}

void Scheduler::runDueHeap(std::vector<Entry>& heap, double now) {
  carry_.clear();
  while (!heap.empty() && heap.front().due <= now) {
    Entry e = popHeap(heap);
    if (!entryLive(e)) continue;
    if (e.frame >= clock_.frame) {  // made during this frame: not before the next one
      carry_.push_back(e);
      continue;
    }
    if (e.isCall) callDelayed(e.slot, e.due);
    else resume(e.slot);
  }
  for (const Entry& e : carry_) pushHeap(heap, e);
  carry_.clear();
}

void Scheduler::runFramePass() {
  // One-frame waits made before this frame.
  // One-frame waits made before this frame, in slot order. Sequences started or re-marked during
  // the pass carry this frame's stamp and wait for the next one.
  if (frameWaiters_ > 0) {
    const uint32_t frame = static_cast<uint32_t>(clock_.frame);
    const size_t n = records_.size();
    for (size_t i = 0; i < n; ++i) {
      Record* r = &records_[i];
      if (!r->frameWait || r->frameStamp == frame) continue;
      r->frameWait = false;
      --frameWaiters_;
      const uint32_t gen = r->gen;
      if (liveGen_[i] != gen) continue;
      // The resume of resume(), inlined for the commonest wait: the record carries the mark that
      // defers a stop asked for from inside the step.
      Sequence::Handle h = r->h;
      r->inStep = true;
      h.resume();
      r = &records_[i];  // the step may have grown the table
      r->inStep = false;
      if (liveGen_[i] != gen || h.done()) finish(static_cast<uint32_t>(i));
      if (frameWaiters_ == 0) break;
    }
  }
  runDueHeap(gameHeap_, clock_.gameTime);
  runDueHeap(realHeap_, clock_.realTime);
  // Conditions are tested once per frame.
  conditionScratch_.clear();
  std::swap(conditionScratch_, conditions_);
  for (auto& c : conditionScratch_) {
    Entry probe{0, 0, 0, c.slot, c.gen, false};
    if (!entryLive(probe)) continue;
    if (c.frame >= clock_.frame || !c.fn()) {
      conditions_.push_back(std::move(c));
      continue;
    }
    // The step may start waits of its own; the condition's storage is not touched after this.
    resume(c.slot);
  }
  conditionScratch_.clear();
}

void Scheduler::runPhysicsPass() {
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
  if (!owner->type().method(method)) {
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
  c.method.assign(method);
  c.period = period > 0 ? period : 0;
  c.live = true;
  c.nextFree = 0;
  owner->callSlots_.push_back(slot);
  if (delay < 0) delay = 0;
  pushHeap(gameHeap_, Entry{clock_.gameTime + delay, order_++, clock_.frame, slot, c.gen, true});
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
  uint32_t gen = c.gen;
  if (c.period > 0) {
    // The next due time counts from this one's due time, not from now.
    pushHeap(gameHeap_, Entry{due + c.period, order_++, clock_.frame, slot, gen, true});
    std::string method = c.method;  // the call may cancel and reuse the slot
    callMethod(*owner, method);
  } else {
    std::string method = std::move(c.method);
    freeCall(slot);
    callMethod(*owner, method);
  }
}

void Scheduler::cancelInvoke(Script* owner, std::string_view method) {
  if (!owner) return;
  for (size_t i = owner->callSlots_.size(); i-- > 0;) {
    if (i >= owner->callSlots_.size()) continue;
    uint32_t slot = owner->callSlots_[i];
    if (calls_[slot].method == method) freeCall(slot);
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
    if (calls_[slot].method == method) return true;
  return false;
}

bool Scheduler::isInvoking(const Script* owner) const { return !owner->callSlots_.empty(); }

}  // namespace fl
