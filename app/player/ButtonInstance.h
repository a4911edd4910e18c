// A button the timeline placed, as scripts see it (a Button object).
#pragma once

#include <memory>

#include "PlacedHost.h"

namespace rwplayer {

class ButtonInstance : public PlacedHost {
public:
    // The object for a button character (null for other characters).
    static std::unique_ptr<ButtonInstance> ForCharacter(ClipInstance& parent, int depth, uint16_t characterId);

    using PlacedHost::PlacedHost;

    // The sprites its shown state holds, by their names.
    avm1::DisplayHost* ChildNamed(const std::string& name, bool caseSensitive) override;
    std::vector<std::string> ChildNames() override;

protected:
    avm1::Object* MakeScriptObject(avm1::Machine& machine) override;
    double Extent(bool width) override;
    void SetExtent(bool, double) override {}   // a button keeps the size of its states
};

// The Button class (its prototype's settings and methods).
void InstallButtonClass(avm1::Machine& machine);

}  // namespace rwplayer
