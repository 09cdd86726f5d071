#pragma once
// Memory for the big tables of a run (the recording store), taken from
// the system in whole 2 MiB huge pages where it offers them, so that touching it for the first
// time costs a handful of page faults instead of one per 4 KiB page. Where the system offers no
// huge pages the same memory comes in plain pages, without a word.

#include <cstddef>
#include <memory>
#include <new>
#include <utility>

namespace tracemark {

/// How a block takes its pages from the system: huge ones where it offers them, or plain
/// ones, for a small use of a big block that then clears only the few pages it touches.
enum class Pages { Huge, Plain };

/// A block of at least the bytes asked for, zero-filled, aligned to 2 MiB; move-only.
class BigBlock {
public:
    BigBlock() = default;
    /// Throws std::bad_alloc when the system has no memory for it.
    explicit BigBlock(std::size_t bytes, Pages pages = Pages::Huge);
    ~BigBlock();
    BigBlock(BigBlock&& other) noexcept { swap(other); }
    BigBlock& operator=(BigBlock&& other) noexcept {
        BigBlock(std::move(other)).swap(*this);
        return *this;
    }
    BigBlock(const BigBlock&) = delete;
    BigBlock& operator=(const BigBlock&) = delete;

    void* data() const { return data_; }
    std::size_t size() const { return size_; }

private:
    void swap(BigBlock& other) noexcept {
        std::swap(data_, other.data_);
        std::swap(size_, other.size_);
    }
    void* data_ = nullptr;
    std::size_t size_ = 0;
};

/// One object of T living in a BigBlock of its own.
template <typename T>
class BigObject {
public:
    template <typename... Args>
    explicit BigObject(Args&&... args) : block_(sizeof(T)) {
        static_assert(alignof(T) <= 4096, "a block is page-aligned");
        object_ = ::new (block_.data()) T(std::forward<Args>(args)...);
    }
    template <typename... Args>
    explicit BigObject(Pages pages, Args&&... args) : block_(sizeof(T), pages) {
        static_assert(alignof(T) <= 4096, "a block is page-aligned");
        object_ = ::new (block_.data()) T(std::forward<Args>(args)...);
    }
    ~BigObject() { object_->~T(); }
    BigObject(const BigObject&) = delete;
    BigObject& operator=(const BigObject&) = delete;

    T& operator*() const { return *object_; }
    T* operator->() const { return object_; }
    T* get() const { return object_; }

private:
    BigBlock block_;
    T* object_;
};

}  // namespace tracemark
