// What the resource browser's panes ask of the window that holds them.
#pragma once

#include <string>

namespace ResourceTreeItem {
class CTreeItem;
}

namespace rwbrowser {

class IBrowserHost {
public:
    virtual ~IBrowserHost() = default;

    // The resource tree's root was expanded for the first time: parse the open movie.
    virtual void OnParseMovie() = 0;
    // The tree's selection moved to an item that has a node.
    virtual void OnResourceSelected(ResourceTreeItem::CTreeItem* node) = 0;
    // May another movie be opened now? With showRefusal the refusal is shown; with
    // reselect a refusal also selects the open movie in the explorer again.
    virtual bool QueryOpenMovie(bool showRefusal, bool reselect) = 0;
    // Asks again later, from the event loop, showing the refusal and re-selecting.
    virtual void PostRefusedOpen() = 0;
    // Opens a movie file (added to the recent list).
    virtual void OpenMovie(const std::string& path) = 0;
    // The path of the open document; empty when there is none.
    virtual std::string GetOpenMoviePath() const = 0;
};

}  // namespace rwbrowser
