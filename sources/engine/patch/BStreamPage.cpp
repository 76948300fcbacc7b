/*
 * Counts how many holders need each streamed page and queues the page for the streaming side when
 * its count leaves 0 or returns to it. UpdateVoicePageRefs takes a reference when look-ahead
 * enters a page and gives one back when playback leaves it, noting each in the voice's entries.
 * ReleaseAllVoicePageRefs returns whatever those entries still record. BLateStreamPage holds its
 * reference outside the entries and returns it in its destructor.
 */
#include "engine/patch/BStreamPage.h"

#include "engine/parameters/EngineQueries.h"
#include "engine/patch/BSample.h"
#include "engine/patch/BSampleBlockCache.h"
#include "engine/patch/MonotonicClock.h"

namespace {

void RequestPage(BStreamingControl& engine, BStreamPage& page)
{
    page.Request(engine.synchronousStreaming.load(std::memory_order_relaxed) != 0);
}

} // namespace

void BStreamPage::Request(bool synchronous)
{
    BStreamRequestStack& stack = GetStreamRequestStack();
    // Only the request that raises queued from 0 pushes the page. It has a single next link, so a
    // second push while it is still on the stack would break the chain.
    if (queued.fetch_add(1, std::memory_order_acq_rel) == 0) {
        stack.Push(this);
        stack.WakeEvent().set();
    }
    if (synchronous) {
        if (auto serve = stack.serveNow.load(std::memory_order_acquire)) serve(sample);
    }
}

void BStreamRequestStack::Push(BStreamPage* page)
{
    BStreamPage* old = head_.load(std::memory_order_acquire);
    do {
        // The link must be set before the exchange publishes the page. A failed exchange loads the
        // new head into old, so the link is set again on each try.
        page->next = old;
    } while (!head_.compare_exchange_weak(old, page, std::memory_order_acq_rel, std::memory_order_acquire));
}

BStreamPage* BStreamRequestStack::TakeAll() { return head_.exchange(nullptr, std::memory_order_acq_rel); }

BStreamRequestStack& GetStreamRequestStack()
{
    // Never destroyed: render threads may still request during static clean-up.
    static auto* stack = new BStreamRequestStack;
    return *stack;
}

bool BVoiceSampleState::ReleasePageRef(BVoicePageRef* pageRefs, int16_t page)
{
    for (int i = 0; i < kPageRefCount; ++i) {
        // The count is tested too, because a used-up entry keeps its page number: {7, 1} becomes
        // {7, 0}, which is free and must not match page 7.
        if (pageRefs[i].count > 0 && pageRefs[i].page == page) {
            --pageRefs[i].count;
            return true;
        }
    }
    return false;
}

namespace {

// The entry that will record a reference on `page`: the one holding it already,
// else the first free one; null when all 16 hold other pages.
BVoicePageRef* EntryFor(BVoiceSampleState& voice, int16_t page)
{
    // The scan goes on past a free entry, since the page may be recorded further back: with {3, 0}
    // and {7, 2}, page 7 gets the second entry and not the first.
    BVoicePageRef* firstFree = nullptr;
    for (BVoicePageRef& ref : voice.pageRefs) {
        if (ref.count > 0 && ref.page == page) return &ref;
        if (ref.count <= 0 && firstFree == nullptr) firstFree = &ref;
    }
    return firstFree;
}

void DropReference(BStreamingControl& engine, BStreamPage& page)
{
    // fetch_sub returns the count before the change, so of several threads dropping references
    // only the one that brings it to 0 requests the page.
    const int32_t now = page.refCount.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (now < 0) {
        engine.pageCountUnderflow.store(1, std::memory_order_relaxed);
    } else if (now == 0) {
        RequestPage(engine, page);
    }
}

} // namespace

void UpdateVoicePageRefs(BStreamingControl& engine, BVoiceSampleState& voice, BSampleBlockCache& cache)
{
    if (voice.retired || voice.sample == nullptr) return;
    BSample& sample = *voice.sample;
    int32_t* pair = cache.fadeIn ? cache.fadeInRange : cache.range;
    int32_t* seen = cache.fadeIn ? cache.fadeInRangeSeen : cache.rangeSeen;
    const bool tracking = cache.trackingOnly != 0;
    // Look-ahead compares the first position of the pair, playback the second. The old value must
    // be read before seen is overwritten below.
    const int32_t old = tracking ? seen[0] : seen[1];
    const int32_t current = tracking ? pair[0] : pair[1];
    seen[0] = pair[0];
    seen[1] = pair[1];
    // A voice that started before its data was there takes no page until
    // the loader has published the tables.
    if (!sample.IsDataResident()) return;

    const int16_t pageCurrent = current >= 0 ? sample.FindStreamSegment(current, voice.pageHintCurrent) : int16_t(-1);
    const int16_t pageOld = old >= 0 ? sample.FindStreamSegment(old, voice.pageHintOld) : int16_t(-1);
    // Moving within a page changes nothing. Going from page 3 to page 4, look-ahead takes page 4
    // and playback gives page 3 back.
    if (pageCurrent == pageOld) return;

    if (tracking) {
        if (pageCurrent < 0) return;
        ++voice.pageAcquisitions;
        BStreamPage& page = sample.streamPages[pageCurrent];
        if (page.pinned) return;
        // A reference the voice cannot record could never be given back: take
        // none, and the page is simply not held for this voice.
        BVoicePageRef* entry = EntryFor(voice, pageCurrent);
        if (entry == nullptr) return;
        const int32_t before = page.refCount.fetch_add(1, std::memory_order_acq_rel);
        if (entry->count > 0) {
            ++entry->count;
        } else {
            *entry = {pageCurrent, 1};
        }
        if (before == 0) {
            // The lead is the playing time of the page being left, so the deadline falls when that
            // page runs out. 96000 bytes of 16-bit stereo are 24000 frames, about 500 ms at 48000
            // Hz. Without an old page it stays 0 and the page is due at once.
            double lead = 0.0;
            if (pageOld >= 0) {
                const BStreamPage& oldPage = sample.streamPages[pageOld];
                const int32_t bytesPerFrame =
                    sample.info.channelCount * (GetSampleFormatBitDepth(sample.info.formatCode) / 8);
                if (bytesPerFrame > 0)
                    lead = double(sample.GetBlocksByteSize(oldPage.firstBlock, oldPage.blockCount) / bytesPerFrame);
            }
            page.requestTimeMs.store(MonotonicMs(), std::memory_order_relaxed);
            page.leadMs.store(double(999.99994f / engine.sampleRate) * lead, std::memory_order_relaxed);
            RequestPage(engine, page);
        }
        // Also reached when another holder had already taken the page and no request was made
        // above, so that a request still waiting is served now.
        if (engine.synchronousStreaming.load(std::memory_order_relaxed)) {
            if (auto serve = GetStreamRequestStack().serveNow.load(std::memory_order_acquire)) serve(&sample);
        }
        return;
    }

    if (pageOld < 0) return;
    BStreamPage& page = sample.streamPages[pageOld];
    if (page.pinned) return;
    // Only what this voice recorded is given back, so a page it never took
    // cannot lose another voice's reference.
    if (BVoiceSampleState::ReleasePageRef(voice.pageRefs, pageOld)) DropReference(engine, page);
}

void ReleaseAllVoicePageRefs(BStreamingControl& engine, BVoiceSampleState& voice)
{
    BSample* sample = voice.sample;
    for (BVoicePageRef& ref : voice.pageRefs) {
        // Entries without a sample or with a page number out of range are only cleared. An entry
        // {7, 2} drops two references one by one.
        if (sample != nullptr && ref.page >= 0 && ref.page < sample->streamPageCount) {
            for (; ref.count > 0; --ref.count)
                DropReference(engine, sample->streamPages[ref.page]);
        }
        ref = BVoicePageRef{};
    }
}

bool BLateStreamPage::Read(BStreamingControl& engine, BSample& sample, int32_t block)
{
    // One object holds at most one page, so the destructor has exactly one reference to return.
    if (page_ != nullptr || !engine.synchronousStreaming.load(std::memory_order_relaxed)) return false;
    if (!sample.IsDataResident() || sample.streamBlocks == nullptr || block < 0 || block >= sample.GetBlockCount()) return false;
    int16_t hint = -1;
    const int16_t index = sample.FindStreamSegment(int64_t(block) * BSampleBlockCache::kBlockFrames, hint);
    if (index < 0 || sample.streamPages[index].pinned) return false;
    BStreamPage& page = sample.streamPages[index];
    // The reference is counted before the request is served, so the streaming side finds the page
    // in use. page_ is set before it too, so the reference is returned even when loading fails.
    page.refCount.fetch_add(1, std::memory_order_acq_rel);
    engine_ = &engine;
    page_ = &page;
    page.Request(true);
    return sample.streamBlocks[block].load(std::memory_order_acquire) != nullptr;
}

BLateStreamPage::~BLateStreamPage()
{
    if (page_ != nullptr) DropReference(*engine_, *page_);
}
