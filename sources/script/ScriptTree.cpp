/*
 * Frees script trees without recursion. Each node type's HandOverChildren puts its owned children
 * on a list threaded through doomedNext, and DeleteOwned works that list off until it is empty.
 * DetachChildren instead only forgets the children, for callers that delete every node separately.
 */
#include "script/ScriptTree.h"

namespace {

// Pushes onto the front of the list and needs no memory of its own; a null child is skipped.
void Doom(MPrsObject*& doomed, MPrsObject* node)
{
    if (node == nullptr)
        return;
    node->doomedNext = doomed;
    doomed = node;
}

// Clearing the field keeps a child from being handed over again when its parent's destructor runs.
template <typename Node>
void DoomField(MPrsObject*& doomed, Node*& field)
{
    Doom(doomed, field);
    field = nullptr;
}

} // namespace

void MPrsObject::DeleteOwned()
{
    MPrsObject* doomed = nullptr;
    HandOverChildren(doomed);
    while (doomed != nullptr) {
        MPrsObject* node = doomed;
        // The node must leave the list before its children are pushed in front. For statements A,
        // B, C linked by `next`, deleting A lists B; B is taken off, lists C and is deleted with
        // nothing left to free; then C goes.
        doomed = node->doomedNext;
        node->HandOverChildren(doomed);
        delete node;
    }
}

// Each node class calls DeleteOwned in its own destructor, because in the base destructor the
// virtual HandOverChildren would no longer reach the derived class.
MPrsStatement::~MPrsStatement()
{
    DeleteOwned();
}

// `continuation` and `function` are left out: they point at nodes owned elsewhere, which would
// otherwise be deleted twice.
void MPrsStatement::HandOverChildren(MPrsObject*& doomed)
{
    for (MPrsExpression*& operand : e)
        DoomField(doomed, operand);
    DoomField(doomed, child);
    DoomField(doomed, elseList);
    DoomField(doomed, s1);
    DoomField(doomed, s2);
    DoomField(doomed, r1);
    DoomField(doomed, next);
    DoomField(doomed, x);
}

void MPrsStatement::DetachChildren()
{
    for (MPrsExpression*& operand : e)
        operand = nullptr;
    child = nullptr;
    elseList = nullptr;
    s1 = nullptr;
    s2 = nullptr;
    r1 = nullptr;
    next = nullptr;
    x = nullptr;
    continuation = nullptr;
    function = nullptr;
}

MPrsExpression::~MPrsExpression()
{
    DeleteOwned();
}

void MPrsExpression::HandOverChildren(MPrsObject*& doomed)
{
    DoomField(doomed, e1);
    DoomField(doomed, e2);
    DoomField(doomed, e3);
    DoomField(doomed, r1);
    DoomField(doomed, r2);
    DoomField(doomed, s1);
    DoomField(doomed, call);
    DoomField(doomed, next);
}

void MPrsExpression::DetachChildren()
{
    e1 = e2 = e3 = nullptr;
    r1 = r2 = nullptr;
    s1 = nullptr;
    call = nullptr;
    next = nullptr;
}

MPrsRealExpr::~MPrsRealExpr()
{
    DeleteOwned();
}

void MPrsRealExpr::HandOverChildren(MPrsObject*& doomed)
{
    DoomField(doomed, r1);
    DoomField(doomed, r2);
    DoomField(doomed, e1);
    DoomField(doomed, next);
}

void MPrsRealExpr::DetachChildren()
{
    r1 = r2 = nullptr;
    e1 = nullptr;
    next = nullptr;
}

MPrsStringExpr::~MPrsStringExpr()
{
    DeleteOwned();
}

void MPrsStringExpr::HandOverChildren(MPrsObject*& doomed)
{
    for (MPrsExpression*& operand : e)
        DoomField(doomed, operand);
    DoomField(doomed, r1);
    DoomField(doomed, left);
    DoomField(doomed, right);
}

void MPrsStringExpr::DetachChildren()
{
    for (MPrsExpression*& operand : e)
        operand = nullptr;
    r1 = nullptr;
    left = right = nullptr;
}

MPrsCallback::~MPrsCallback()
{
    DeleteOwned();
    // Freed here even after DetachChildren, which leaves the name in place.
    delete[] name;
    // Leaves its kind's list.
    if (MPrsCallbackHook::is_linked())
        MPrsCallbackHook::unlink();
}

void MPrsCallback::HandOverChildren(MPrsObject*& doomed)
{
    DoomField(doomed, body);
}

void MPrsCallback::DetachChildren()
{
    // The name is the callback's own text, not a node.
    body = nullptr;
}
