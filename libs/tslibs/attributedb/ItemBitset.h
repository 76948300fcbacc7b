/*
 * Copies are cheap because they share one body, and the combining operators keep the left
 * operand's size. Ids at or beyond bitCount read as absent and are ignored when set, so a set must
 * be resized before it can take larger ids.
 */
#pragma once
// A set of item ids as bits, shared between copies until one of them writes.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace OV::DB {

class ItemBitset {
public:
    ItemBitset() : body_(std::make_shared<Body>()) {}
    explicit ItemBitset(size_t bitCount) : ItemBitset() { resize(bitCount); }

    size_t bitCount() const { return body_->bitCount; }
    void resize(size_t bitCount);
    void set(size_t bit);
    void reset(size_t bit);
    bool test(size_t bit) const;
    bool any() const;
    size_t count() const;
    std::vector<int32_t> toItemIds() const;

    ItemBitset complement() const;
    ItemBitset& operator&=(const ItemBitset& other);
    ItemBitset& operator|=(const ItemBitset& other);
    friend ItemBitset operator&(ItemBitset a, const ItemBitset& b) { return a &= b; }

private:
    // words holds (bitCount + 31) / 32 entries, so 40 bits take two.
    struct Body {
        std::vector<uint32_t> words;
        size_t bitCount = 0;
    };
    Body& writable();
    uint32_t tailMask() const;

    std::shared_ptr<Body> body_;
};

} // namespace OV::DB
