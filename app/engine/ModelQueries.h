// Read-only queries of the parsed movie model for display, extraction and previews.
// None keeps state; all accept null and answer null, 0, false or an empty text.
#pragma once

#include <string>
#include <vector>

class CDynamicTextTagBase;
class CFontTagBase;
namespace SWFMovieData {
class CFrameTagContext;
class CMovie;
class CMovieClip;
class CMovieProperty;
class CSymbol;
class CTextField;
class KeyFrameRecord;
class LayerRecord;
}

// The symbol with that character id: positions id - 1, id and id + 1 are tried first,
// then the whole list in order. Null for a null list, an id of 0 or less, or an id
// greater than the number of entries (without searching).
SWFMovieData::CSymbol* FindSymbolById(const std::vector<SWFMovieData::CSymbol*>* symbols, int id);

// The symbol at a 1-based position of the symbol list (how placements and button
// records name their characters); null outside the list or for an empty slot.
SWFMovieData::CSymbol* SymbolAtIndex(const SWFMovieData::CMovieProperty* property, int index);

// The movie's SWF version, which the script libraries need; 7 when the movie has no
// header record.
int GetMovieVersion(const SWFMovieData::CMovie* movie);

// The DefineSprite tag's frame count when it is at least 1, else the largest last frame
// over the clip's layers.
unsigned GetSpriteFrameCount(const SWFMovieData::CMovieClip* clip);

// A frame has scripts when it holds action tags or a placement with clip actions.
bool FrameHasScripts(const SWFMovieData::CFrameTagContext* frame);
// A clip has scripts when it has a DoInitAction tag or a frame with scripts.
bool ClipHasScripts(const SWFMovieData::CMovieClip* clip);
// The number of placements with clip actions over all frames of the clip.
int CountClipActions(const SWFMovieData::CMovieClip* clip);

// The key frame in force on a layer at a frame: the one with the greatest start frame
// not above it. Null before the first key frame and after the layer's last frame.
SWFMovieData::KeyFrameRecord* FindLayerFrame(const SWFMovieData::LayerRecord* layer, unsigned frame);

// The font name of the bound font-information tag when there is one, else the tag's own.
std::string GetFontName(const CFontTagBase* font);
// The three texts of an edit-text tag: font class name, variable name, initial text.
std::string GetEditTextFont(const CDynamicTextTagBase* text);
std::string GetEditTextVariableName(const CDynamicTextTagBase* text);
std::string GetEditTextInitialText(const CDynamicTextTagBase* text);

// The display text of a text character: an edit text's initial text, or the texts of a
// static text's runs, line after line, without separators.
std::string GetTextFieldText(const SWFMovieData::CTextField* field);
