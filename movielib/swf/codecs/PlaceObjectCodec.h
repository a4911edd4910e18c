// The flag bytes of PlaceObject2 and PlaceObject3, written down once for the readers, the
// writer and the tests.
#pragma once

#include <cstddef>
#include <cstdint>

#include "SWFTags.h"

// The first body byte of PlaceObject2 and PlaceObject3.
enum PlaceFlag : uint8_t {
    kPlaceHasClipActions = 0x80,
    kPlaceHasClipDepth = 0x40,
    kPlaceHasName = 0x20,
    kPlaceHasRatio = 0x10,
    kPlaceHasColorTransform = 0x08,
    kPlaceHasMatrix = 0x04,
    kPlaceHasCharacter = 0x02,
    kPlaceMove = 0x01,
};

// The second body byte of PlaceObject3 (its top bit is reserved).
enum Place3Flag : uint8_t {
    kPlace3OpaqueBackground = 0x40,
    kPlace3HasVisible = 0x20,
    kPlace3HasImage = 0x10,
    kPlace3HasClassName = 0x08,
    kPlace3HasCacheAsBitmap = 0x04,
    kPlace3HasBlendMode = 0x02,
    kPlace3HasFilterList = 0x01,
};

// Whether a PlaceObject3 body carries a class name after its depth: with the class-name
// flag, or with the image and character flags when printable text follows (authoring tools
// also set the image flag on a bitmap placed by its character id alone, whose low byte then
// stands where a name would).
inline bool PlaceObject3HasClassName(const uint8_t* body, size_t length)
{
    if (length < 2)
        return false;
    const uint8_t flags = body[0];
    const uint8_t flags3 = body[1];
    if (flags3 & kPlace3HasClassName)
        return true;
    return (flags3 & kPlace3HasImage) && (flags & kPlaceHasCharacter) && length > 4 && body[4] >= 0x20;
}

// The length of a surface filter list at body (its count byte first, length bytes there);
// 0 when it does not fit or holds a filter of unknown kind.
size_t FilterListLength(const uint8_t* body, size_t length);

template <class PlaceTag>
struct PlaceFlagField {
    uint8_t flag;
    uint8_t PlaceTag::*field;
};

// The tag field each bit of the first flag byte sets.
template <class PlaceTag>
constexpr PlaceFlagField<PlaceTag> kPlaceFlagFields[] = {
    {kPlaceHasClipActions, &PlaceTag::m_hasClipActions},
    {kPlaceHasClipDepth, &PlaceTag::m_hasClipDepth},
    {kPlaceHasName, &PlaceTag::m_hasName},
    {kPlaceHasRatio, &PlaceTag::m_hasRatio},
    {kPlaceHasColorTransform, &PlaceTag::m_hasColorTransform},
    {kPlaceHasMatrix, &PlaceTag::m_hasMatrix},
    {kPlaceHasCharacter, &PlaceTag::m_hasCharacter},
    {kPlaceMove, &PlaceTag::m_move},
};

// The first flag byte of a tag's fields.
template <class PlaceTag>
uint8_t PackPlaceFlags(const PlaceTag& tag)
{
    uint8_t flags = 0;
    for (const auto& f : kPlaceFlagFields<PlaceTag>)
        if (tag.*f.field)
            flags |= f.flag;
    return flags;
}

// Sets the tag's eight flag fields (0 or 1) from the first flag byte.
template <class PlaceTag>
void UnpackPlaceFlags(PlaceTag& tag, uint8_t flags)
{
    for (const auto& f : kPlaceFlagFields<PlaceTag>)
        tag.*f.field = (flags & f.flag) != 0 ? 1 : 0;
}

// A PlaceObject2 tag of the fields, header and body, into the bytes at out when it fits
// in capacity bytes and carries no clip actions (the same bytes BuildBody gives); answers
// its length, 0 when it does not fit.
int WritePlaceObject2Tag(const TagPlaceObject2& tag, uint8_t* out, int capacity);
