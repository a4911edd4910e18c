/*
 * Keeps the check boxes of a tree consistent through one map from node to state, in which a
 * missing entry means no box. Toggle chooses the new state and hands it to Apply, which stores it,
 * pushes it down and then recomputes the ancestors. Nodes are keyed by address, so clear the map
 * before the tree's nodes are replaced.
 */
#include "CheckStates.h"

#include "ResourceTreeItems.h"

namespace rwbrowser {

using ResourceTreeItem::CTreeItem;

CheckState CCheckStates::Get(const CTreeItem* node) const
{
    auto it = m_states.find(node);
    return it != m_states.end() ? it->second : CheckState::kNone;
}

void CCheckStates::Set(const CTreeItem* node, CheckState state)
{
    if (state == CheckState::kNone)
        m_states.erase(node);
    else
        m_states[node] = state;
}

void CCheckStates::SetChildrenCheck(const CTreeItem& node, CheckState state)
{
    for (const auto& child : node.GetChildren()) {
        if (HasCheckBox(child.get()))
            m_states[child.get()] = state;
        SetChildrenCheck(*child, state);
    }
}

void CCheckStates::UpdateParentsCheck(const CTreeItem& node, CheckState state)
{
    const CTreeItem* item = &node;
    while (const CTreeItem* parent = item->GetParent()) {
        bool mixed = false;
        for (const auto& sibling : parent->GetChildren()) {
            const CheckState other = Get(sibling.get());
            // The item itself is left out because the state passed in already speaks for it. A
            // partly checked sibling differs from both other states, so it makes the parent mixed
            // too.
            if (sibling.get() != item && other != CheckState::kNone && other != state) {
                mixed = true;
                break;
            }
        }
        if (mixed) {
            // A mixed node makes all its ancestors mixed, so they are marked without looking at
            // their other children.
            for (const CTreeItem* ancestor = parent; ancestor != nullptr; ancestor = ancestor->GetParent())
                if (HasCheckBox(ancestor))
                    m_states[ancestor] = CheckState::kPartly;
            return;
        }
        if (HasCheckBox(parent))
            m_states[parent] = state;
        item = parent;
    }
}

void CCheckStates::Apply(const CTreeItem& node, CheckState state)
{
    if (HasCheckBox(&node))
        m_states[&node] = state;
    SetChildrenCheck(node, state);
    UpdateParentsCheck(node, state);
}

bool CCheckStates::Toggle(const CTreeItem& node)
{
    const CheckState current = Get(&node);
    if (current == CheckState::kNone)
        return false;
    Apply(node, current == CheckState::kChecked ? CheckState::kUnchecked : CheckState::kChecked);
    return true;
}

}  // namespace rwbrowser
