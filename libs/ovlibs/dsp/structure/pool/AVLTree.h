#pragma once
// A height-balanced binary search tree whose nodes know their holder: another
// node, or the tree's owner, which ends every climb. E is the element type
// (derived from AVLNode<E, D>), D its payload.

#include <algorithm>
#include <cstdint>

namespace OV::SD {

template <class E, class D>
class AVLParent {
public:
    virtual ~AVLParent() = default;
    // Where this holder keeps its pointer to `child`.
    virtual E*& childSlot(E* child) = 0;
    // Rebalances from here towards the root.
    virtual void rebalanceUp() = 0;
};

template <class E, class D>
class AVLNode : public AVLParent<E, D> {
public:
    D data;
    AVLParent<E, D>* parent = nullptr;
    int32_t height = 1; // 1 for a leaf
    E* left = nullptr;
    E* right = nullptr;

    E*& childSlot(E* child) override { return child == right ? right : left; }

    void rebalanceUp() override
    {
        const int32_t leftHeight = heightOf(left);
        const int32_t rightHeight = heightOf(right);
        AVLNode* top = this;
        if (rightHeight > leftHeight + 1) {
            if (heightOf(right->left) > heightOf(right->right))
                static_cast<AVLNode*>(right)->rotateRight();
            top = rotateLeft();
        } else if (leftHeight > rightHeight + 1) {
            if (heightOf(left->right) > heightOf(left->left))
                static_cast<AVLNode*>(left)->rotateLeft();
            top = rotateRight();
        } else {
            height = std::max(leftHeight, rightHeight) + 1;
        }
        top->parent->rebalanceUp();
    }

    // Unlinks the node from its tree and rebalances; the node is left unlinked.
    void removeNode()
    {
        AVLParent<E, D>* above = parent;
        E* self = static_cast<E*>(this);
        if (left == nullptr || right == nullptr) {
            E* only = left != nullptr ? left : right;
            above->childSlot(self) = only;
            if (only != nullptr)
                only->parent = above;
            left = right = nullptr;
            above->rebalanceUp();
            return;
        }
        // The taller side gives the replacement: the in-order neighbour.
        const bool fromLeft = heightOf(left) >= heightOf(right);
        E* replacement = fromLeft ? left : right;
        while ((fromLeft ? replacement->right : replacement->left) != nullptr)
            replacement = fromLeft ? replacement->right : replacement->left;
        AVLParent<E, D>* replacementParent = replacement->parent;
        E* orphan = fromLeft ? replacement->left : replacement->right;
        replacementParent->childSlot(replacement) = orphan;
        if (orphan != nullptr)
            orphan->parent = replacementParent;

        above->childSlot(self) = replacement;
        replacement->parent = above;
        replacement->left = left;
        replacement->right = right;
        replacement->height = height;
        if (replacement->left != nullptr)
            replacement->left->parent = replacement;
        if (replacement->right != nullptr)
            replacement->right->parent = replacement;
        AVLParent<E, D>* climbFrom = replacementParent == this ? replacement : replacementParent;
        left = right = nullptr;
        parent = nullptr;
        climbFrom->rebalanceUp();
    }

    static int32_t heightOf(const AVLNode* node) { return node != nullptr ? node->height : 0; }

private:
    void updateHeight() { height = std::max(heightOf(left), heightOf(right)) + 1; }

    // The child on `up` moves up; it hands its subtree on the other side to this node.
    AVLNode* rotate(E* AVLNode::*up, E* AVLNode::*other)
    {
        AVLNode* child = this->*up;
        parent->childSlot(static_cast<E*>(this)) = static_cast<E*>(child);
        child->parent = parent;
        this->*up = child->*other;
        if (this->*up != nullptr)
            (this->*up)->parent = this;
        child->*other = static_cast<E*>(this);
        parent = child;
        updateHeight();
        child->updateHeight();
        return child;
    }
    AVLNode* rotateLeft() { return rotate(&AVLNode::right, &AVLNode::left); }
    AVLNode* rotateRight() { return rotate(&AVLNode::left, &AVLNode::right); }
};

} // namespace OV::SD
