// flash.net.FileReference and FileReferenceList: browse asks the player's outside for a
// file dialog, which answers on the next frame; the object's listeners hear onSelect or
// onCancel then. One dialog is open at a time.
#include "FileReferenceClasses.h"

#include <filesystem>

#include "BitmapDataClass.h"
#include "GeometryClasses.h"
#include "Machine.h"

namespace rwplayer::avm1 {

namespace {

// A filter field the object has of its own: a getter that throws counts as none, a value
// whose conversion to text throws passes the throw on.
std::optional<std::string> OwnText(Machine& m, Object* o, const char* name)
{
    if (!m.HasOwnProperty(o, name))
        return std::nullopt;
    Value v;
    try {
        v = m.Get(o, name);
    } catch (const ScriptThrow&) {
        return std::nullopt;
    }
    return m.ToString(v);
}

// The filters browse was given: none without an argument; an argument other than an array
// of objects, each with a description and an extension of its own that are not empty, is
// refused.
std::optional<std::vector<FileFilter>> BrowseFilters(Machine& m, const Args& args)
{
    std::vector<FileFilter> filters;
    if (args.empty())
        return filters;
    Object* list = args[0].AsObject();
    if (list == nullptr || !list->isArray || m.ArrayLength(list) <= 0)
        return std::nullopt;
    bool valid = true;
    for (int32_t i = 0; i < m.ArrayLength(list); ++i) {
        m.SpendAction();
        Object* item = m.ElementValue(list, static_cast<size_t>(i)).AsObject();
        if (item == nullptr)
            return std::nullopt;
        const std::optional<std::string> description = OwnText(m, item, "description");
        const std::optional<std::string> extension = OwnText(m, item, "extension");
        const std::optional<std::string> macType = OwnText(m, item, "macType");
        if (!description || !extension || description->empty() || extension->empty())
            valid = false;
        else
            filters.push_back({*description, *extension, macType.value_or("")});
    }
    if (!valid)
        return std::nullopt;
    return filters;
}

Object* NewFileReference(Machine& m, const std::string& path)
{
    Object* constructor =
        m.GetMember(m.GetMember(m.GetMember(m.global, "flash"), "net"), "FileReference").AsObject();
    Args none;
    Object* file = m.Construct(Value(constructor), none).AsObject();
    if (file)
        m.Set(file, "name", std::filesystem::path(path).filename().string());
    return file;
}

void Broadcast(Machine& m, Object* o, const char* event)
{
    m.CallHandler(m.Get(o, "broadcastMessage"), o, {Value(event), Value(o)});
}

// A class whose objects are broadcasters with a browse method.
Object* InstallBrowsingClass(Machine& m, Object* package, const char* name, FileDialogs& dialogs, bool multiple)
{
    Object* proto = m.NewObject();
    Object* constructor = m.NewFunction(
        [](Machine& m, Value self, Args&) -> Value {
            if (Object* o = self.AsObject()) {
                Args args{Value(o)};
                m.CallMethod(m.Get(m.global, "AsBroadcaster"), "initialize", args);
            }
            return Value();
        },
        proto);
    m.SetHidden(proto, "constructor", constructor);
    m.Method(proto, "browse", [&dialogs, multiple](Machine& m, Value self, Args& args) -> Value {
        Object* o = self.AsObject();
        const std::optional<std::vector<FileFilter>> filters = BrowseFilters(m, args);
        if (o == nullptr || !filters)
            return false;
        return dialogs.Open(o, *filters, multiple);
    });
    m.SetHidden(package, name, constructor);
    return constructor;
}

}  // namespace

bool FileDialogs::Open(Object* requester, std::vector<FileFilter> filters, bool multiple)
{
    if (m_pending)
        return false;
    m_pending = Pending{requester, std::move(filters), multiple};
    return true;
}

void FileDialogs::Answer(Machine& m)
{
    if (!m_pending)
        return;
    const Pending dialog = std::move(*m_pending);
    m_pending.reset();
    try {
        Deliver(m, dialog);
    } catch (const ScriptAbort&) {
    } catch (const ScriptThrow&) {
    }
}

void FileDialogs::Deliver(Machine& m, const Pending& dialog)
{
    const std::optional<std::vector<std::string>> chosen =
        m_outside ? m_outside->ChooseFiles(dialog.filters, dialog.multiple) : std::nullopt;
    if (!chosen || chosen->empty()) {
        Broadcast(m, dialog.requester, "onCancel");
        return;
    }
    if (dialog.multiple) {
        Object* list = m.NewArray();
        for (size_t i = 0; i < chosen->size() && i < kMaxFiles; ++i)
            m.PushElement(list, NewFileReference(m, (*chosen)[i]));
        m.Set(dialog.requester, "fileList", list);
    } else {
        m.Set(dialog.requester, "name", std::filesystem::path(chosen->front()).filename().string());
    }
    Broadcast(m, dialog.requester, "onSelect");
}

void FileDialogs::MarkRoots(const std::function<void(Object*)>& mark) const
{
    if (m_pending)
        mark(m_pending->requester);
}

void InstallFileReferenceClasses(Machine& m, FileDialogs& dialogs)
{
    if (m.Version() < 8)
        return;
    Object* net = Package(m, FlashPackage(m), "net");
    InstallBrowsingClass(m, net, "FileReference", dialogs, false);
    InstallBrowsingClass(m, net, "FileReferenceList", dialogs, true);
}

}  // namespace rwplayer::avm1
