// flash.net.FileReference and FileReferenceList, with the file dialogs their browse opens.
#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "ScriptOutside.h"

namespace rwplayer::avm1 {

class Machine;
class Object;

// The file dialog a script opened, answered by the player's outside at the start of the
// next frame (as the dialog of the Flash Player answers after the script that opened it).
class FileDialogs {
public:
    static constexpr size_t kMaxFiles = 1000;

    void SetOutside(ScriptOutside* outside) { m_outside = outside; }
    // False while another dialog is open.
    bool Open(Object* requester, std::vector<FileFilter> filters, bool multiple);
    // The open dialog's answer: the requester's listeners hear onSelect (its name, or its
    // fileList, set) or onCancel.
    void Answer(Machine& machine);
    void MarkRoots(const std::function<void(Object*)>& mark) const;

private:
    struct Pending {
        Object* requester = nullptr;
        std::vector<FileFilter> filters;
        bool multiple = false;
    };
    void Deliver(Machine& machine, const Pending& dialog);

    ScriptOutside* m_outside = nullptr;
    std::optional<Pending> m_pending;
};

// From version 8 on (before it there is no flash package).
void InstallFileReferenceClasses(Machine& machine, FileDialogs& dialogs);

}  // namespace rwplayer::avm1
