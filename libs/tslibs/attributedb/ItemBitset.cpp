/*
 * Implements the bit set over 32-bit words with copy on write: changes go through writable(),
 * which first detaches a shared body. Bits of the last word beyond bitCount stay zero, because
 * any(), count() and toItemIds() read whole words. Operations that could set such bits clear them
 * with tailMask().
 */
#include "tslibs/attributedb/ItemBitset.h"

#include <bit>

namespace OV::DB {

ItemBitset::Body& ItemBitset::writable()
{
    if (body_.use_count() > 1)
        body_ = std::make_shared<Body>(*body_);
    return *body_;
}

uint32_t ItemBitset::tailMask() const
{
    const size_t rest = body_->bitCount % 32;
    // With 40 bits, 8 are used in the last word and the mask is 0xFF. A full word is a case of its
    // own, since shifting by 32 is undefined.
    return rest == 0 ? 0xFFFFFFFFu : (0xFFFFFFFFu >> (32 - rest));
}

void ItemBitset::resize(size_t bitCount)
{
    if (bitCount == body_->bitCount)
        return;
    Body& body = writable();
    body.words.resize((bitCount + 31) / 32, 0);
    // The new count must be in place before tailMask() reads it. Shrinking from 40 to 35 bits
    // keeps both words but clears bits 35 to 39, so growing again brings back zeros.
    body.bitCount = bitCount;
    if (!body.words.empty())
        body.words.back() &= tailMask();
}

void ItemBitset::set(size_t bit)
{
    if (bit < body_->bitCount)
        writable().words[bit / 32] |= 1u << (bit % 32);
}

void ItemBitset::reset(size_t bit)
{
    // Testing first avoids copying a shared body for a bit that is already clear.
    if (bit < body_->bitCount && test(bit))
        writable().words[bit / 32] &= ~(1u << (bit % 32));
}

bool ItemBitset::test(size_t bit) const
{
    return bit < body_->bitCount && (body_->words[bit / 32] >> (bit % 32)) & 1u;
}

bool ItemBitset::any() const
{
    for (uint32_t word : body_->words)
        if (word != 0)
            return true;
    return false;
}

size_t ItemBitset::count() const
{
    size_t n = 0;
    for (uint32_t word : body_->words)
        n += static_cast<size_t>(std::popcount(word));
    return n;
}

std::vector<int32_t> ItemBitset::toItemIds() const
{
    std::vector<int32_t> ids;
    ids.reserve(count());
    for (size_t w = 0; w < body_->words.size(); ++w) {
        uint32_t word = body_->words[w];
        while (word != 0) {
            const int bit = std::countr_zero(word);
            ids.push_back(static_cast<int32_t>(w * 32 + static_cast<size_t>(bit)));
            // Clears the lowest set bit. Word 1 with the value 0b1010 yields ids 33 and 35, so the
            // ids come out ascending.
            word &= word - 1;
        }
    }
    return ids;
}

ItemBitset ItemBitset::complement() const
{
    ItemBitset result = *this;
    Body& body = result.writable();
    for (uint32_t& word : body.words)
        word = ~word;
    if (!body.words.empty())
        body.words.back() &= result.tailMask();
    return result;
}

ItemBitset& ItemBitset::operator&=(const ItemBitset& other)
{
    Body& body = writable();
    // The left size stays; words that the other set lacks count as zero.
    for (size_t w = 0; w < body.words.size(); ++w)
        body.words[w] &= w < other.body_->words.size() ? other.body_->words[w] : 0u;
    return *this;
}

ItemBitset& ItemBitset::operator|=(const ItemBitset& other)
{
    Body& body = writable();
    for (size_t w = 0; w < body.words.size() && w < other.body_->words.size(); ++w)
        body.words[w] |= other.body_->words[w];
    // With 35 bits here and 64 there, bit 40 lands in the shared last word and must be masked off.
    if (!body.words.empty())
        body.words.back() &= tailMask();
    return *this;
}

} // namespace OV::DB
