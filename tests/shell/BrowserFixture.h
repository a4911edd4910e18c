// A small parsed-movie model for the resource browser tests, built in memory: a shape, a
// sprite with two frames and scripts, a plain symbol, a button with actions and one
// without, a main timeline of three frames with a frame action, and two unknown tags.
// The script tags carry raw bytes inside the movie's file image, as parsed tags do.
#pragma once

#include <memory>
#include <vector>

#include "SWFMovieData.h"
#include "SWFTags.h"

namespace browsertest {

// play(); as a plain record stream.
inline const std::vector<unsigned char> kPlay = {0x06, 0x00};
// onClipEvent (load) { play(); } with 4-byte event flags.
inline const std::vector<unsigned char> kClipEvents = {0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 0x06, 0, 0, 0, 0, 0};

struct FixtureMovie {
    // The file image the script tags point into: per tag a 2-byte header and its code.
    std::vector<unsigned char> image = std::vector<unsigned char>(256, 0);
    size_t used = 0;
    std::unique_ptr<SWFMovieData::CMovie> movie = std::make_unique<SWFMovieData::CMovie>();
    SWFMovieData::CMovieClip* sprite = nullptr;
    SWFMovieData::CMovieClip* mainTimeline = nullptr;
    TagDoAction* spriteAction = nullptr;
    TagDoAction* mainAction = nullptr;
    TagPlaceObject2* placement = nullptr;

    FixtureMovie()
    {
        movie->property = new SWFMovieData::CMovieProperty();
        movie->fileImage = image.data();
        movie->fileImageLength = static_cast<int>(image.size());

        auto* shape = new SWFMovieData::CShape();
        sprite = new SWFMovieData::CMovieClip();
        sprite->spriteFlag = 1;
        AddFrames(*sprite, 2);
        auto* init = new TagDoInitAction();
        sprite->initActionTag = init;
        movie->AdoptTag(init);
        placement = new TagPlaceObject2();
        placement->SetCharacterId(1);
        placement->m_hasClipActions = 1;
        PlaceCode(*placement, 26, kClipEvents, placement->m_clipActions);
        sprite->frames[1]->displayListTags.push_back(placement);
        spriteAction = NewDoAction();
        sprite->frames[1]->actionTags.push_back(spriteAction);

        auto* withActions = new SWFMovieData::CBtn();
        withActions->actions.SetBorrowed(kPlay.data(), static_cast<int32_t>(kPlay.size()));
        auto* withoutActions = new SWFMovieData::CBtn();
        const std::vector<SWFMovieData::CSymbol*> symbols = {shape, sprite, new SWFMovieData::CSymbol(), withActions,
                                                             withoutActions};
        for (size_t i = 0; i < symbols.size(); ++i) {
            symbols[i]->characterId = static_cast<int>(i) + 1;
            movie->property->AddSymbol(symbols[i]);
        }

        mainTimeline = new SWFMovieData::CMovieClip();
        AddFrames(*mainTimeline, 3);
        mainAction = NewDoAction();
        mainTimeline->frames[0]->actionTags.push_back(mainAction);
        movie->scenes.push_back(mainTimeline);

        movie->unknownTags.push_back(new TagBase());
        movie->unknownTags.push_back(new TagBase());
    }
    ~FixtureMovie()
    {
        // The image belongs to the fixture, not to the movie.
        movie->fileImage = nullptr;
        movie->fileImageLength = 0;
    }
    FixtureMovie(const FixtureMovie&) = delete;
    FixtureMovie& operator=(const FixtureMovie&) = delete;

private:
    static void AddFrames(SWFMovieData::CMovieClip& clip, int count)
    {
        auto* layer = new SWFMovieData::LayerRecord();
        layer->lastFrame = count;
        clip.layers.push_back(layer);
        for (int i = 0; i < count; ++i)
            clip.frames.push_back(new SWFMovieData::CFrameTagContext());
    }

    TagDoAction* NewDoAction()
    {
        auto* tag = new TagDoAction();
        PlaceCode(*tag, 12, kPlay, tag->m_actions);
        return tag;
    }

    void PlaceCode(TagBase& tag, int code, const std::vector<unsigned char>& bytes, SWF_BinaryCode& block)
    {
        unsigned char* raw = image.data() + used;
        std::copy(bytes.begin(), bytes.end(), raw + 2);
        tag.SetRaw(code, static_cast<int>(bytes.size()), raw, 2);
        block.SetBorrowed(raw + 2, static_cast<int32_t>(bytes.size()));
        used += 2 + bytes.size();
    }
};

}  // namespace browsertest
