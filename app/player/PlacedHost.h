// What scripts see of an object placed in a clip's display list that is no clip: a text
// field or a button. It finds its placement through its parent and depth, and answers the
// properties of the placement; what it shows is up to the kind of object.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "SWFTypes.h"
#include "avm1/DisplayHost.h"
#include "avm1/Value.h"

namespace rwplayer {

class ClipInstance;
struct DisplayObject;

class PlacedHost : public avm1::DisplayHost {
public:
    PlacedHost(ClipInstance& parent, int depth) : m_parent(parent), m_depth(depth) {}
    ~PlacedHost() override;
    PlacedHost(const PlacedHost&) = delete;
    PlacedHost& operator=(const PlacedHost&) = delete;

    ClipInstance& Parent() { return m_parent; }
    int Depth() const { return m_depth; }
    void SetDepth(int depth) { m_depth = depth; }
    DisplayObject* Placement();
    avm1::Object* ExistingScriptObject() const { return m_object; }

    // DisplayHost.
    avm1::Object* ScriptObject(avm1::Machine& machine) override;
    avm1::DisplayHost* ParentHost() override;
    avm1::DisplayHost* RootHost() override;
    avm1::DisplayHost* ChildNamed(const std::string&, bool) override { return nullptr; }
    avm1::Value GetDisplayProperty(avm1::Machine& machine, avm1::DisplayProperty property) override;
    void SetDisplayProperty(avm1::Machine& machine, avm1::DisplayProperty property, const avm1::Value& value) override;
    void Play(bool) override {}
    bool GotoFrame(int, bool, bool) override { return false; }
    bool GotoLabel(const std::string&, bool, bool) override { return false; }
    int CurrentFrameIndex() override { return 0; }
    int LoadedFrames() override { return 0; }
    int FindLabel(const std::string&) override { return -1; }
    std::vector<std::shared_ptr<const std::vector<uint8_t>>> FrameActions(int) override { return {}; }
    void Duplicate(avm1::Machine&, const std::string& name, int depth) override;
    void Remove() override;
    std::string TargetPath() override;
    std::string SlashPath() override;

protected:
    // The object scripts see for it, made on first use.
    virtual avm1::Object* MakeScriptObject(avm1::Machine& machine) = 0;
    // Its width or height in pixels before the placement's scale, and a new one.
    virtual double Extent(bool width) = 0;
    virtual void SetExtent(bool width, double pixels) = 0;
    // The corner of its box in its own space (twips), which _x and _y stand for.
    virtual void Corner(double& x, double& y) { x = y = 0; }

private:
    // The scale and rotation scripts last gave (as MatrixParts), while the matrix they made
    // stands: read back as given rather than from the rounded matrix.
    struct KeptParts {
        SWFMatrix matrix;
        double xScale = 1, yScale = 1, rotation = 0, skew = 0;
    };

    ClipInstance& m_parent;
    std::optional<KeptParts> m_keptParts;
    int m_depth;
    avm1::Object* m_object = nullptr;
    std::optional<bool> m_focusRect;   // _focusrect as scripts set it
};

}  // namespace rwplayer
