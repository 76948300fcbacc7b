#include "script/ScriptTree.h"

MPrsStatement::~MPrsStatement()
{
    for (MPrsExpression* operand : e)
        delete operand;
    delete child;
    delete elseList;
    delete s1;
    delete s2;
    delete r1;
    delete x;
    // A long list is deleted in a loop, not by recursion through `next`.
    MPrsStatement* following = next;
    while (following != nullptr) {
        MPrsStatement* after = following->next;
        following->next = nullptr;
        delete following;
        following = after;
    }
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
    delete e1;
    delete e2;
    delete e3;
    delete r1;
    delete r2;
    delete s1;
    delete call;
    MPrsExpression* following = next;
    while (following != nullptr) {
        MPrsExpression* after = following->next;
        following->next = nullptr;
        delete following;
        following = after;
    }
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
    delete r1;
    delete r2;
    delete e1;
    MPrsRealExpr* following = next;
    while (following != nullptr) {
        MPrsRealExpr* after = following->next;
        following->next = nullptr;
        delete following;
        following = after;
    }
}

void MPrsRealExpr::DetachChildren()
{
    r1 = r2 = nullptr;
    e1 = nullptr;
    next = nullptr;
}

MPrsStringExpr::~MPrsStringExpr()
{
    for (MPrsExpression* operand : e)
        delete operand;
    delete r1;
    delete left;
    delete right;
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
    delete body;
    delete[] name;
    // Leaves its kind's list.
    if (MPrsCallbackHook::is_linked())
        MPrsCallbackHook::unlink();
}

void MPrsCallback::DetachChildren()
{
    // The name is the callback's own text, not a node.
    body = nullptr;
}
