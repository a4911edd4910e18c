// Three-state check boxes over the nodes of the resource tree. A change on one node is
// pushed down to its descendants and up through its ancestors: a parent is checked when
// all its checkable children are, unchecked when none is, and partly checked otherwise.
// Nodes without a check box are neither changed nor counted.
#pragma once

#include <unordered_map>

namespace ResourceTreeItem {
class CTreeItem;
}

namespace rwbrowser {

// The values are the state picture indexes of the tree control.
enum class CheckState : int {
    kNone = 0,
    kUnchecked = 1,
    kPartly = 2,
    kChecked = 3,
};

class CCheckStates {
public:
    // A node that was never given a state has no check box.
    CheckState Get(const ResourceTreeItem::CTreeItem* node) const;
    bool HasCheckBox(const ResourceTreeItem::CTreeItem* node) const { return Get(node) != CheckState::kNone; }
    // The node's own state only.
    void Set(const ResourceTreeItem::CTreeItem* node, CheckState state);

    // Gives state to every descendant that has a check box, depth first; descendants below
    // a node without a check box are visited too.
    void SetChildrenCheck(const ResourceTreeItem::CTreeItem& node, CheckState state);
    // Recomputes the ancestors after node took state.
    void UpdateParentsCheck(const ResourceTreeItem::CTreeItem& node, CheckState state);
    // The node's own state, then down and up.
    void Apply(const ResourceTreeItem::CTreeItem& node, CheckState state);
    // What a click on the box does: checked becomes unchecked, unchecked and partly
    // checked become checked, applied down and up. False (nothing changes) for a node
    // without a check box.
    bool Toggle(const ResourceTreeItem::CTreeItem& node);

    void Clear() { m_states.clear(); }

private:
    std::unordered_map<const ResourceTreeItem::CTreeItem*, CheckState> m_states;
};

}  // namespace rwbrowser
