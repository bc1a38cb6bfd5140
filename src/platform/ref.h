#pragma once
// Objects and generation-checked handles.
//
// Every runtime object (scene objects and their components) owns a slot in one handle table. A
// handle (`Ref<T>`) stores the slot index and the generation it saw; when the object is destroyed the
// slot's generation moves on, so every handle to it reads as empty from then on and never dangles.
// Fields that keep a reference across frames, sequences' captures, delayed calls and class-wide single
// instances all hold `Ref<T>`. The table is main-thread only, like the rest of the scene.
#include <cstdint>
#include <type_traits>
#include <vector>

namespace fl {

class Object;

namespace detail {
struct HandleSlot {
  Object* ptr = nullptr;
  uint32_t gen = 1;       // generation of the object in the slot; 0 is never used
  uint32_t nextFree = 0;  // free-list link (index + 1), 0 = end
};
struct HandleTable {
  std::vector<HandleSlot> slots;
  uint32_t freeHead = 0;
  uint64_t nextInstanceId = 1;
};
inline HandleTable handleTable;
}  // namespace detail

// Base of everything a handle can point at.
class Object {
 public:
  Object();
  virtual ~Object();
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;

  uint32_t handleIndex() const { return slot_; }
  uint32_t handleGeneration() const { return gen_; }
  // Unique for the whole run, never reused (unlike handle slots).
  uint64_t instanceId() const { return id_; }

 private:
  uint32_t slot_;
  uint32_t gen_;
  uint64_t id_;
};

inline Object::Object() {
  auto& t = detail::handleTable;
  if (t.freeHead != 0) {
    slot_ = t.freeHead - 1;
    t.freeHead = t.slots[slot_].nextFree;
  } else {
    slot_ = static_cast<uint32_t>(t.slots.size());
    t.slots.emplace_back();
  }
  auto& s = t.slots[slot_];
  s.ptr = this;
  s.nextFree = 0;
  gen_ = s.gen;
  id_ = t.nextInstanceId++;
}

inline Object::~Object() {
  auto& t = detail::handleTable;
  auto& s = t.slots[slot_];
  s.ptr = nullptr;
  if (++s.gen == 0) s.gen = 1;
  s.nextFree = t.freeHead;
  t.freeHead = slot_ + 1;
}

// A weak handle. Reads as empty (nullptr) once its object is destroyed.
template <class T>
class Ref {
 public:
  Ref() = default;
  Ref(std::nullptr_t) {}
  Ref(T* p) {  // NOLINT: implicit like a pointer
    if (p) {
      index_ = p->handleIndex();
      gen_ = p->handleGeneration();
    }
  }
  Ref(T& p) : Ref(&p) {}
  template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  Ref(const Ref<U>& other) : Ref(static_cast<T*>(other.get())) {}

  T* get() const {
    if (gen_ == 0) return nullptr;
    const auto& s = detail::handleTable.slots[index_];
    return s.gen == gen_ ? static_cast<T*>(s.ptr) : nullptr;
  }
  T* operator->() const { return get(); }
  T& operator*() const { return *get(); }
  explicit operator bool() const { return get() != nullptr; }
  bool empty() const { return get() == nullptr; }
  void reset() { index_ = 0; gen_ = 0; }

  // Two handles are equal when they name the same live object (both empty counts as equal).
  friend bool operator==(const Ref& a, const Ref& b) { return a.get() == b.get(); }
  friend bool operator==(const Ref& a, const T* b) { return a.get() == b; }
  friend bool operator==(const Ref& a, std::nullptr_t) { return a.get() == nullptr; }

  uint32_t rawIndex() const { return index_; }
  uint32_t rawGeneration() const { return gen_; }

 private:
  uint32_t index_ = 0;
  uint32_t gen_ = 0;
};

// Dynamic cast through a handle: empty when the object is gone or of another type.
template <class T, class U>
T* refCast(const Ref<U>& r) {
  return dynamic_cast<T*>(r.get());
}

}  // namespace fl
