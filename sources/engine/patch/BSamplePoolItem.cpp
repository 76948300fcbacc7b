/*
 * Keeps a sample's users in a ring closed by a head link inside the list, so adding and removing
 * need no search or end cases; each link records the list it is in, which guards against double
 * linking and foreign removal.
 */
#include "engine/patch/BSamplePoolItem.h"

bool BSampleUserList::Attach(BSampleUserLink& link)
{
    if (link.IsLinked()) return false;
    link.prev = head_.prev;
    link.next = &head_;
    link.list = this;
    head_.prev->next = &link;
    head_.prev = &link;
    ++count_;
    return true;
}

bool BSampleUserList::Detach(BSampleUserLink& link)
{
    if (!Contains(link)) return false;
    link.prev->next = link.next;
    link.next->prev = link.prev;
    link.prev = link.next = nullptr;
    link.list = nullptr;
    --count_;
    return true;
}

void BSampleUserList::UnlinkAll()
{
    BSampleUserLink* at = head_.next;
    while (at != &head_) {
        // Read first, because the link is cleared before the walk moves on.
        BSampleUserLink* next = at->next;
        at->prev = at->next = nullptr;
        at->list = nullptr;
        at = next;
    }
    head_.prev = head_.next = &head_;
    count_ = 0;
}

BSamplePoolItem::~BSamplePoolItem()
{
    users.UnlinkAll();
    pool = nullptr;
}
